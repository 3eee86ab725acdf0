/*
 * Puts a job's request at the tail of its shared block.
 */
#include <cstring>

#include "confined_decode.h"

void PutJobRequest(const DecoderJob& job, PreparedFrame& prepared) {
  prepared.frame_bytes = job.block_bytes;
  // A default job's request is null, which memcpy must not be given.
  if (job.request_bytes > 0) {
    std::memcpy(prepared.frame + job.block_bytes - job.request_bytes, job.request,
                job.request_bytes);
  }
}
