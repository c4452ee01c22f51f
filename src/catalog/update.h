// Updating an existing catalog: the backup, the rewrite through "shaders.tmp" with the
// replacements, the surviving old entries and the additions, and the replacement of the
// catalog. The -r and -a shaders are also written straight into a new catalog.
#pragma once

#include <string>

#include "dos/dos.h"

void backup_catalog(const std::string& dest_dir);

// Answers the rewritten catalog, open for appending.
dos::File* update_catalog(const std::string& dest_dir);

void replace_shaders(dos::File* out);
void add_shaders(dos::File* out);

// Makes the shader `name` of directory `dir` the active shader. True when it has a name.
bool open_slo(const std::string& dir, const std::string& name);
