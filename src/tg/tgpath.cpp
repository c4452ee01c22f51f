// Search paths: conversion and substitution of path lists, and opening along a path.
#include "tg/tgpath.h"

#include <cstring>
#include <new>
#include <string_view>

#include "tg/hcdosmap.h"
#include "tg/tginit.h"

std::string tg_convert_path_list(const char* list) {
  std::string work(list);
  std::string out;
  out.reserve(work.size());
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (i + 1 < work.size() && work[i + 1] == ':') {
      if (work[i] == '\\') continue;  // the ":" stays, as part of a drive name
      work[i + 1] = ';';
    }
    out += work[i];
  }
  return out;
}

void TgPathInit(TgPath* p, const char* default_standard) {
  try {
    std::optional<std::string> standard = TgGetDefault(p->standard_key, nullptr);
    if (!standard) standard = TgCloneString(default_standard);
    if (!standard) return;
    p->standard.reset();
    p->standard = tg_convert_path_list(standard->c_str());
  } catch (const std::bad_alloc&) {
    return;  // the standard path stays unset
  }
  TgPathChange(p, ".;@");
  if (const std::optional<std::string> list = TgGetDefault(p->path_key, nullptr)) {
    TgPathChange(p, list->c_str());
  }
}

TgStatus TgPathChange(TgPath* p, const char* new_list) {
  try {
    std::string work = tg_convert_path_list(new_list);
    const auto substitute = [&work](char mark, const std::string& with) {
      const std::size_t at = work.find(mark);
      if (at == std::string::npos) return false;
      work.replace(at, 1, with);
      return true;
    };
    if (!(p->path && substitute('&', *p->path)) && p->standard) substitute('@', *p->standard);
    p->path = std::move(work);
    return TgOk;
  } catch (const std::bad_alloc&) {
    return TgErrNoMemory;
  }
}

TgStatus TgPathFOpen(TgPath* p, const char* name, int flags, dos::File** out) {
  const char* mode;
  if (flags & kTgAppend) {
    mode = "a+b";
  } else if ((flags & kTgRead) && (flags & kTgWrite)) {
    mode = "r+b";
  } else if (flags & kTgWrite) {
    mode = "wb";
  } else if (flags & kTgRead) {
    mode = "rb";
  } else {
    *out = nullptr;  // no way of opening asked for
    return TgErrNotFound;
  }

  dos::File* f = nullptr;
  try {
    if (std::strpbrk(name, "/\\:") != nullptr || !p->path) {
      f = dos::fopen(MSDOSMapFile(name), mode);
    } else {
      std::string_view rest(*p->path);
      std::string candidate;
      while (f == nullptr && !rest.empty()) {
        const std::size_t cut = rest.find(';');
        const std::string_view element = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (element.empty()) continue;
        candidate.assign(element);
        candidate += '/';
        candidate += name;
        f = dos::fopen(MSDOSMapFile(candidate.c_str()), mode);
      }
    }
  } catch (const std::bad_alloc&) {
    if (f != nullptr) dos::fclose(f);
    return TgErrNoMemory;
  }
  *out = f;
  return f != nullptr ? TgOk : TgErrNotFound;
}
