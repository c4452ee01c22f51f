#include "replay/rndmain.h"

#include <optional>
#include <string>
#include <string_view>

#include "replay/pngout.h"
#include "replay/rnddraw.h"
#include "replay/rnddump.h"

namespace tavrek {

namespace {

constexpr std::string_view kNoArgument = " Must include rnd file as argument \n";
constexpr std::string_view kUsage = "\nUsage: tavrek <render-filename>\n";
constexpr std::string_view kHelp =
    "Usage: tavrek [options] name\n"
    "Prints the rendering replay file name.rnd as text: its header, its device parameters and\n"
    "every record, then the largest coordinates of its polygons. A name that ends in .rnd (in\n"
    "any case) opens that file when name.rnd does not exist.\n"
    "\n"
    "Options:\n"
    "  --png FILE   draw the picture of the replay file into the PNG file FILE instead of\n"
    "               printing it (\"-\": standard output)\n"
    "  --aspect     with --png: stretch the picture so that the device's pixels are square\n"
    "  -?           print the short usage on standard error\n"
    "  --help       print this help\n"
    "  --version    print the program's name and version\n"
    "\n"
    "Other arguments that begin with a single \"-\" are passed over, other long options are\n"
    "errors; of several names the last counts.\n"
    "Exit status: 0 when the whole file was printed or drawn, 1 when it cannot be opened, is\n"
    "not a replay file or is cut short, or the output or the picture cannot be written, 128+n\n"
    "when signal n (SIGINT, SIGTERM, SIGHUP) ends the writing of a picture file.\n";
constexpr std::string_view kVersion = "tavrek " TAVREK_VERSION "\n";

}  // namespace

int tavrek_main(int argc, const char* const* argv, Printer& out) {
  if (argc <= 1) {
    out.text(kNoArgument);
    return 0;
  }
  std::optional<std::string_view> name;
  std::optional<std::string> png;
  bool aspect = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.empty() || arg[0] != '-') {
      name = arg;  // the last name counts
      continue;
    }
    // -?, --help and --version answer at once, and so does an unknown long option, with an
    // error; any other option unknown here, whatever its letter, is passed over.
    if (arg.size() > 1 && arg[1] == '?') {
      out.error(kUsage);
      return 0;
    }
    if (arg == "--help") {
      out.text(kHelp);
      return 0;
    }
    if (arg == "--version") {
      out.text(kVersion);
      return 0;
    }
    if (arg == "--aspect") {
      aspect = true;
    } else if (arg == "--png") {
      if (i + 1 == argc) {
        out.error("tavrek: --png needs the name of a picture file\n");
        return 1;
      }
      png = argv[++i];
    } else if (arg.size() > 2 && arg.starts_with("--")) {
      // A long option is no letter passed over: a mistyped one would dump in its place.
      out.error("tavrek: unknown option `" + std::string(arg) + "'; see `tavrek --help'\n");
      return 1;
    }
  }
  // Options alone name no file: the program answers as it does to no argument at all.
  if (!name) {
    out.text(kNoArgument);
    return 0;
  }
  if (png) {
    if (*png != "-") install_signal_cleanup();
    return draw(*name, *png, aspect, out);
  }
  return replay(*name, out) == 1 ? 0 : 1;
}

}  // namespace tavrek
