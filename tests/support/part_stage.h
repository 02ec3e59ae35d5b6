// The services a part needs, set up as the main routine does before its parts (without the
// music, so no sync mark is waited for), and taken down after: for tests that run one part.
#pragma once

namespace support {

// Opens the resources (the archive of that name, or plain files when null), hooks the timer,
// resets the part runner, switches to mode 13h, builds the shared tables and starts the event
// clock in slot 0.
void raise_part_stage(const char* archive_name);

// Marks the part's end for the recorder, stops the event clock, frees the shared tables,
// empties the slots and puts the vectors back.
void lower_part_stage();

}  // namespace support
