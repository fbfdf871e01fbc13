#pragma once

// Time-outs and wait budgets of the service client.
namespace waits {

// Seconds a new connection to a service or boot server has to open.
constexpr int kConnectTimeoutSec = 2;
// One-step waits without progress after which a send or receive gives up.
constexpr int kIdleSteps = 2;
// Length of one such step.
constexpr int kStepWaitMs = 1000;
// Milliseconds from a request on within which its reply must be whole,
// however steadily its bytes come.
constexpr int kReplyBoundMs = 10000;
// Wait for each piece of a packet that receive_package and send_package move.
constexpr int kPieceWaitMs = 10000;

}  // namespace waits
