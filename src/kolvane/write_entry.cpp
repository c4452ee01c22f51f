/*
 * Sends the catalog's current shader through the run's one writer and hands the result to check.
 */
#include "kolvane/write_entry.h"

void write_entry(run_state& rs, dos::File* out) {
  check(rs, rs.writer.write_current_shader(rs.catalog, out));
}
