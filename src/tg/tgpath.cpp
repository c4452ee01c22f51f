// Search paths: conversion and substitution of path lists, and opening along a path.
#include "tg/tgpath.h"

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "tg/hcdosmap.h"
#include "tg/tginit.h"

namespace {

// Characters that a '*' before them keeps in the element: the separator, the two substitution
// marks and '*' itself.
bool escapable(char c) {
  return c == ';' || c == '&' || c == '@' || c == '*';
}

// The position of the first `mark` of a converted list that no '*' escapes, or npos.
std::size_t find_unescaped(const std::string& list, char mark) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == '*' && i + 1 < list.size() && escapable(list[i + 1])) {
      ++i;
    } else if (list[i] == mark) {
      return i;
    }
  }
  return std::string::npos;
}

}  // namespace

std::string tg_convert_path_list(const char* list) {
  std::string work(list);
  std::string out;
  out.reserve(work.size());
  const auto colon_after = [&work](std::size_t i) {
    return i + 1 < work.size() && work[i + 1] == ':';
  };
  for (std::size_t i = 0; i < work.size(); ++i) {
    const char c = work[i];
    if (c == '*' && i + 1 < work.size() && escapable(work[i + 1])) {
      out += c;
      out += work[++i];
      if (colon_after(i)) work[i + 1] = ';';
      continue;
    }
    if (colon_after(i)) {
      if (c == '\\') continue;  // the ":" stays, as part of a drive name
      work[i + 1] = ';';
    }
    if (c == '*') out += '*';  // a lone '*' is kept escaped, so that nothing pairs with it later
    out += c;
  }
  return out;
}

std::vector<std::string> tg_path_elements(std::string_view path) {
  std::vector<std::string> elements;
  std::string element;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == ';') {
      if (!element.empty()) elements.push_back(std::move(element));
      element.clear();
    } else if (path[i] == '*' && i + 1 < path.size() && escapable(path[i + 1])) {
      element += path[++i];
    } else {
      element += path[i];
    }
  }
  return elements;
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
      const std::size_t at = find_unescaped(work, mark);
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
      for (std::string& candidate : tg_path_elements(*p->path)) {
        candidate += '/';
        candidate += name;
        f = dos::fopen(MSDOSMapFile(candidate.c_str()), mode);
        if (f != nullptr) break;
      }
    }
  } catch (const std::bad_alloc&) {
    if (f != nullptr) dos::fclose(f);
    return TgErrNoMemory;
  }
  *out = f;
  return f != nullptr ? TgOk : TgErrNotFound;
}
