#pragma once

namespace nuvrel {

// The host's run step: builds everything, runs the event loop, returns the exit code.
int runHost(int argc, char** argv);

}  // namespace nuvrel
