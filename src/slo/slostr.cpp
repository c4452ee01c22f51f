/*
 * Turns type, storage and detail codes into constant texts, with an "unknown" text for a code
 * outside the known ones, so callers never get null.
 */
#include "slo/slo.h"

#include <iterator>

const char* Slo_TypetoStr(signed char code) {
  static constexpr const char* kTexts[] = {
      "unknown type", "point",        "color",  "scalar",         "string", "surface",
      "light",        "displacement", "volume", "transformation", "imager",
  };
  // A negative code would index before the table, so both ends are tested: 10 gives "imager", 11
  // the fallback.
  if (code < 0 || code >= static_cast<int>(std::size(kTexts))) return "unknown type";
  return kTexts[code];
}

const char* Slo_StortoStr(signed char code) {
  static constexpr const char* kTexts[] = {
      "unknown storage", "constant", "variable", "temporary", "parameter", "graphics state",
  };
  if (code < 0 || code >= static_cast<int>(std::size(kTexts))) return "unknown storage";
  return kTexts[code];
}

const char* Slo_DetailtoStr(signed char code) {
  switch (code) {
    case SLO_DETAIL_VARYING:
      return "varying";
    case SLO_DETAIL_UNIFORM:
      return "uniform";
    default:
      return "unknown detail";
  }
}
