// The floor of a catalog creation: list the directory, then open, read whole into one buffer
// and close every ".slo" file and every shader library ".slb" in it (a library's members are
// its bytes). Prints the number of files and bytes read.
// Usage: minread [DIR]
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    std::perror(dir.c_str());
    return 1;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(d)) {
    const std::size_t n = std::strlen(e->d_name);
    if (n > 4 && (std::strcmp(e->d_name + n - 4, ".slo") == 0 ||
                  std::strcmp(e->d_name + n - 4, ".slb") == 0)) {
      names.emplace_back(e->d_name);
    }
  }
  closedir(d);
  std::vector<char> buffer(1 << 16);
  long long bytes = 0;
  for (const std::string& name : names) {
    const int fd = open((dir + "/" + name).c_str(), O_RDONLY);
    if (fd < 0) {
      std::perror(name.c_str());
      return 1;
    }
    ssize_t got;
    while ((got = read(fd, buffer.data(), buffer.size())) > 0) bytes += got;
    close(fd);
  }
  std::printf("%zu files, %lld bytes\n", names.size(), bytes);
  return 0;
}
