/*
 * Routes each message to one replaceable handler, or to standard error while none is set. The
 * handler lives in a function-local static, built on first use, so it can be installed even during
 * static initialization.
 */
#include "messages.h"

#include <cstdio>

namespace {
MessageHandler &installedHandler()
{
    static MessageHandler handler;
    return handler;
}
} // namespace

QString AppTitleWithVersion()
{
    return QString::fromLatin1(AppTitle) + QLatin1Char(' ') + QString::fromLatin1(AppVersion);
}

void ShowMessage(const Message &message)
{
    if (const MessageHandler &handler = installedHandler()) {
        handler(message);
        return;
    }
    std::fprintf(stderr, "%s: %s%s%s\n", qUtf8Printable(message.title), qUtf8Printable(message.text),
                 message.detail.isEmpty() ? "" : " - ", qUtf8Printable(message.detail));
}

void ShowMessage(const QString &text, const QString &title, int style, const QString &detail)
{
    ShowMessage(Message{text, title, style, detail});
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    // After the swap the parameter holds the previous handler; an empty one restores standard
    // error.
    std::swap(installedHandler(), handler);
    return handler;
}
