// libFuzzer target of the shader library reader: arbitrary bytes as a ".slb" file. The header
// is checked and the directory searched for several shader names (of the ".slo" kind and of
// any kind); a member found is read a line of.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dos/dos.h"
#include "tg/slolib.h"
#include "tg/tgshader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Names a directory line is likely to hold, and the text behind the input's last LF.
  const std::string tail =
      bytes.substr(bytes.rfind('\n') == std::string::npos ? bytes.size() : bytes.rfind('\n') + 1);
  const char* names[] = {"", "a", "plastic", tail.c_str()};
  for (const char* name : names) {
    for (const char* extension : {".slo", static_cast<const char*>(nullptr)}) {
      dos::File* f = dos::memopen(bytes, "rb");
      if (ShaderLibReadHeader(f) == TgOk && ShaderLibSeekShader(name, extension, f) == TgOk) {
        char line[141];
        TgShaderLibGetS(f, line, sizeof line);
        TgShaderLibTell(f);
      }
      if (TgShaderLibClose(f) != TgOk) std::abort();
    }
  }
  return 0;
}
