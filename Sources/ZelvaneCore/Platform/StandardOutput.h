// Standard output checked as the process ends, as the system's own tools check it: a mode whose
// output could not all be written (a full disk, a file size limit) must not end as if it had.
#pragma once

namespace zelvane::StandardOutput {

// Flushes and closes standard output. When anything written to it was lost, standard error says
// so ("Cannot write to standard output: REASON.") and the process ends at once with status 1,
// whatever status it was ending with. Only the first call does anything.
void close();

// Calls `close` as the process exits, for a mode that ends by `std::exit`. Called first thing
// in `main`, so it comes after every other step of the exit that might still write.
void closeAtExit();

} // namespace zelvane::StandardOutput
