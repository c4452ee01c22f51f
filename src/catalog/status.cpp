/*
 * Turns a Status into text, adding the stored detail for corrupt and write_failed.
 */
#include "catalog/status.h"

#include <cstring>

namespace catalog {

std::string Status::ToString() const {
  switch (code()) {
    case Code::ok:
      return "OK";
    case Code::corrupt:
      return "corrupt: " + std::string(message());
    case Code::duplicate_current:
      return "duplicate current shader";
    case Code::write_failed:
      return std::string("write failed: ") + std::strerror(error_number());
  }
  // Kept outside the switch: without a default label, compilers can warn of an unhandled Code.
  return "unknown status";
}

}  // namespace catalog
