// tavrek: prints the header, the device parameters and every record of a ".rnd" replay file, or
// draws its picture.
#include <cstdio>

#include "replay/rndmain.h"

int main(int argc, char** argv) {
  tavrek::StdioSink sink;
  int status;
  {
    tavrek::Printer out(sink);
    status = tavrek::tavrek_main(argc, argv, out);
  }
  std::fflush(stdout);
  return status;
}
