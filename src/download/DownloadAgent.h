#pragma once
// The download manager's agent. The window creates one for each hand-off, queues the
// links with AddTask, passes them on with CommitTasks and releases it; an agent is
// never kept between hand-offs.
#include "platform/Exception.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

// Raised when the agent cannot be created or the links do not reach the download
// manager. The message says why in words a user can act on; it never holds a password.
class EDownloadAgentError : public Exception {
public:
    using Exception::Exception;
};

class TDownloadAgent {
public:
    virtual ~TDownloadAgent() = default;
    // Queues one link on this agent (a link already queued is kept once). Raises
    // EDownloadAgentError for a text that is not an ed2k link.
    virtual void AddTask(const std::u16string& link) = 0;
    // Hands every queued link to the download manager and empties the queue, also when
    // it fails; returns how many links were handed over. Raises EDownloadAgentError
    // unless every link got there.
    virtual std::size_t CommitTasks() = 0;
    // How the links travel, for reports: "ec" (aMule's External Connections) or "ed2k"
    // (the ed2k command of amule-utils).
    virtual std::string Via() const = 0;
};

// Creates an agent or raises EDownloadAgentError; the window holds one so that tests
// can put an agent of their own in its place.
using TDownloadAgentFactory = std::function<std::unique_ptr<TDownloadAgent>()>;

// The agent of this system: aMule as the user has set it up (see AmuleAgent.h).
std::unique_ptr<TDownloadAgent> CreateDownloadAgent();
