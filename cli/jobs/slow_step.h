// Word of a step that takes more than a second (reading a large file, a
// long plug-in call, drawing and writing a picture), so that a single file
// never keeps the user waiting in silence. On a terminal the line updates
// every second and is cleared when the step ends; otherwise one line says
// the step is under way. Batches have their own progress line and leave
// this off.
#ifndef LABELMEX_CLI_SLOW_STEP_H
#define LABELMEX_CLI_SLOW_STEP_H

#include <string>

namespace labelmex::jobs::slow_step {

// Off until enabled.
void enable(bool on);

// The step that starts now ("repairing cells.tif"); it is announced once it
// has run for a second. Replaces the step before it.
void now(const std::string& what);

// No step runs: stops the clock and clears the line.
void done();

}  // namespace labelmex::jobs::slow_step

#endif
