// Where two replays of one capture first disagree, in words for the failure message.
#ifndef QAE_DETERMINISM_FIRST_DIFFERENCE_H
#define QAE_DETERMINISM_FIRST_DIFFERENCE_H

#include <string>

namespace determinism {

// Two --json plans: the path of the first field that differs with both values
// ("field mainFrames[2].iso: 400 on A, 401 on B"); empty when the texts are identical.
std::string FirstJsonDifference(const std::string& a, const std::string& b, const std::string& nameA,
                                const std::string& nameB);

// Two debug logs: the number and both texts of the first line that differs; empty when identical.
std::string FirstLogDifference(const std::string& a, const std::string& b, const std::string& nameA,
                               const std::string& nameB);

// Two transcripts of capture_compare (scripts/compare): the call ("refresh #3") and the field of
// the first difference, with the first differing byte of a hex field; empty when identical.
std::string FirstCallDifference(const std::string& a, const std::string& b, const std::string& nameA,
                                const std::string& nameB);

// The log with what is not a function of the capture, the measured run times, blanked.
std::string MaskRunTimes(const std::string& log);

} // namespace determinism

#endif
