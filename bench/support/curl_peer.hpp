// The peer of the agent's streaming benchmarks: `curl -N -s` reading a stream from the fake model server.
#pragma once

#include <string>

namespace support {

// Milliseconds from starting `curl -N -s --http1.1` on a POST of "{}" to `url` to its exit; the benchmark
// ends with a message when curl cannot be started or fails.
double curl_stream_ms(const std::string& url);

}  // namespace support
