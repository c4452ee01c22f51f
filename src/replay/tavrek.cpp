// tavrek: prints the header, the device parameters and every record of a ".rnd" replay file, or
// draws its picture.
#include <cstdio>
#include <cstring>
#include <new>

#include "replay/rndmain.h"

int main(int argc, char** argv) {
  tavrek::StdioSink sink;
  int status;
  try {
    tavrek::Printer out(sink);
    status = tavrek::tavrek_main(argc, argv, out);
  } catch (const std::bad_alloc&) {
    // Every object on the way out has been destroyed: a temporary picture file is gone.
    sink.err("tavrek: out of memory\n");
    status = 1;
  }
  if (const int e = sink.finish(); e != 0) {
    std::fputs("tavrek: cannot write standard output: ", stderr);
    std::fputs(std::strerror(e), stderr);
    std::fputs("\n", stderr);
    status = 1;
  }
  return status;
}
