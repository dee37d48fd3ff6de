#pragma once

// The framework's own X connection, kept apart: Xlib's macros clash with other headers.

// A round trip on the connection (as any query or buffer swap makes), which reads every
// event the server has sent so far into Xlib's queue. Returns how many events wait there.
int RoundTripOnFrameworkConnection();
