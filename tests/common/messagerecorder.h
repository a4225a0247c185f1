#pragma once

#include "messages.h"

#include <QList>
#include <QStringList>

// Records every message box instead of showing it, for as long as it lives.
class MessageRecorder {
public:
    MessageRecorder()
    {
        previous_ = SetMessageHandler([this](const Message &message) { messages.append(message); });
    }
    ~MessageRecorder() { SetMessageHandler(previous_); }
    MessageRecorder(const MessageRecorder &) = delete;
    MessageRecorder &operator=(const MessageRecorder &) = delete;

    QStringList texts() const
    {
        QStringList texts;
        for (const Message &message : messages)
            texts.append(message.text);
        return texts;
    }

    QList<Message> messages;

private:
    MessageHandler previous_;
};
