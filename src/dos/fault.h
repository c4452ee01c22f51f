// Test seam: makes the k-th counted file operation of the run fail.
//
// Counted operations: opening a file, each write of a stream's bytes to the host, closing a
// file, rename, swap, link and delete. When armed with k > 0, the k-th of them fails with EIO as if
// the host had refused it; every other operation runs normally. Disarmed (the default) the seam
// costs one comparison an operation.
#pragma once

namespace dos::fault {

void arm(long k);   // k <= 0 disarms; counting starts again from 0
long operations();  // counted operations since the last arm()
bool armed();       // a failure is to come (from arm() or the environment)

// Called by the platform layer before each counted operation: true when it must fail
// (errno is then set to EIO).
bool hit();

}  // namespace dos::fault
