// What the read-only modes are asked for: the command line makes the request, inspect answers it.
#pragma once

#include <string>
#include <vector>

enum class inspect_mode { list, info, check };

struct inspect_request {
  inspect_mode mode = inspect_mode::list;
  bool json = false;
  std::string dest_dir = ".";      // --list, --check: the directory of "shaders.txt"
  std::vector<std::string> files;  // --info: -a style file arguments
};
