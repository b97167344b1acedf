// Moving a station's whole configuration between the module and the model, one block at
// a time, with the progress window showing how far it got.
#pragma once

#include <QString>
#include <cstdint>

namespace korvel {

class LinkHold;

enum TransferResult : int16_t {
    TRANSFER_OK = 0,         // every block moved and the processes restarted
    TRANSFER_FAILED = 1,     // a step failed
    TRANSFER_CANCELLED = 2,  // the user cancelled
};
TransferResult ReadConfiguration(const LinkHold& hold);
// How a write ended, said by SayWriteEnd once the write's hold has ended: the status
// bar's text, and the report of a write that ended early or was refused.
struct WriteEnd {
    TransferResult result = TRANSFER_FAILED;
    QString status;
    QString report;  // no box when empty
    QString title;
    int style = 0;
};
WriteEnd WriteConfiguration(const LinkHold& hold);
// Shows end's report, if any; returns its result.
TransferResult SayWriteEnd(const WriteEnd& end);
// How long a write waits for each block's acknowledgement, in 100 ms ticks: the module
// stores a block in its non-volatile memory before it answers. Shortened by tests.
inline constexpr int16_t kWriteReplyTicks = 160;
int16_t& writeReplyTicks();
// The progress increment per phase for a station with childCount child modules.
int16_t ProgressStep(int childCount);

} // namespace korvel
