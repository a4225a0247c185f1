#pragma once

#include "messages.h"

#include <vector>

// Records every message box instead of showing it, for as long as it lives.
class MessageRecorder {
public:
    MessageRecorder()
    {
        previous = SetMessageHandler([this](const Message &message) { messages.push_back(message); });
    }
    ~MessageRecorder() { SetMessageHandler(previous); }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    std::vector<Message> messages;

private:
    MessageHandler previous;
};
