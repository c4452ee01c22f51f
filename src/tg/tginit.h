// Configuration defaults read from "rendermn.ini" (system, user and local files).
//
// TgInitialize switches the default open mode to untranslated and reads the files once;
// TgRefDefault looks a key up (components joined with "/"); TgCleanup releases the defaults
// list and the name map, returning the layer to its state at start (used by tests).
#pragma once

void TgInitialize();
void TgCleanup();
