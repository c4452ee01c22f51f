// Status codes of the file-access layer.
#pragma once

enum TgStatus : int {
  TgOk = 0,
  TgErrNoMemory = -2,
  TgErrFileOp = -3,
  TgErrNotFound = -5,
  TgErrEndOfFile = -6,
  TgErrBadOffset = -7,
  TgErrNotLibrary = -10,
};
