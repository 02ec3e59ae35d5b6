// Small helpers over the test kit for the framework, hardware and archive suites.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "framework/main_routine.h"
#include "tests/support/machine_run.h"

namespace spine_test {

// The values written to one port, in order (the run must keep its ports).
inline std::vector<uint16_t> writes_to(const support::RunRecord& run, uint16_t port) {
    std::vector<uint16_t> values;
    for (const support::PortAccess& access : run.ports) {
        if (access.write && access.port == port) values.push_back(access.value);
    }
    return values;
}

// The kept frames shown after machine time `time`.
inline std::vector<const platform::StoredFrame*> frames_after(const support::RunRecord& run,
                                                              platform::Clock time) {
    std::vector<const platform::StoredFrame*> frames;
    for (const platform::StoredFrame& frame : run.frames) {
        if (frame.time > time) frames.push_back(&frame);
    }
    return frames;
}

inline std::function<void()>& current_body() {
    static std::function<void()> body;
    return body;
}

inline platform::Hook& extra_install() {
    static platform::Hook install = nullptr;
    return install;
}

// Runs `body` as the main routine with the program's own hooks installed, plus those that
// `install` registers. Ports are kept.
inline support::RunRecord run_with_hooks(std::function<void()> body,
                                         support::RunOptions options = {},
                                         platform::Hook install = nullptr) {
    current_body() = std::move(body);
    extra_install() = install;
    options.keep_ports = true;
    const platform::Program program{[] {
                                        framework::install_hooks();
                                        if (extra_install()) extra_install()();
                                    },
                                    [] { current_body()(); }};
    support::RunRecord run = support::run_program(program, options);
    current_body() = nullptr;
    return run;
}

}  // namespace spine_test
