/*
 * Fetches a web page on a worker thread and shows it in a text browser on the window thread. load
 * stops and joins the previous read, puts the built-in page back and starts a new thread, which
 * fetches, decodes the body and queues show_reply. The cancel flag is shared by both threads,
 * while address_ is used on the window thread to drop a reply queued for a different address.
 */
#include "remote_page.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QTextCursor>

#include "qt_text.h"
#include "web/fetch_page.h"

namespace corvena::ui {

namespace {

// The charset named in a Content-Type value or a <meta> of the page.
QString named_charset(const std::string& headers, const std::string& body) {
    // Multiline mode lets ^ match at each header line, and excluding line breaks keeps the search
    // within that line. Content-Type: text/html; charset="GBK" yields gbk.
    static const QRegularExpression in_header(
        QStringLiteral("^content-type:[^\\r\\n]*charset=\\s*\"?([A-Za-z0-9_\\-]+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // Matches both <meta charset="gbk"> and the longer form with charset inside a content
    // attribute, since anything but > may come before it.
    static const QRegularExpression in_meta(
        QStringLiteral("<meta[^>]*charset=\\s*\"?([A-Za-z0-9_\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch m = in_header.match(QString::fromLatin1(headers));
    // The reply header wins over the page's own <meta>.
    if (m.hasMatch()) return m.captured(1).toLower();
    // The <meta> sits near the top; ASCII reads the same in every charset here.
    const std::string top = body.substr(0, 4096);
    m = in_meta.match(QString::fromLatin1(top.data(), static_cast<qsizetype>(top.size())));
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

QString failure_text(const Reply& reply) {
    switch (reply.error) {
        // No transport error means the status was outside 200 to 299, so the number itself is the
        // reason, as in "HTTP 404".
        case ReplyError::none:
            return QStringLiteral("HTTP ") + QString::number(reply.status);
        case ReplyError::connection:
            return QStringLiteral("无法连接");
        case ReplyError::timed_out:
            return QStringLiteral("超时");
        case ReplyError::certificate:
            return QStringLiteral("证书不被接受");
        default:
            break;
    }
    const std::string_view why = reply_error_text(reply.error);
    return QString::fromUtf8(why.data(), static_cast<qsizetype>(why.size()));
}

}  // namespace

QString page_body_text(const std::string& body, const std::string& headers) {
    const QString charset = named_charset(headers, body);
    if (charset == QLatin1String("gbk") || charset == QLatin1String("gb2312") ||
        charset == QLatin1String("gb18030") || charset == QLatin1String("cp936"))
        return qt_text(body);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
    // A page declared as UTF is shown even with invalid bytes. Any other name, or none, is settled
    // by whether the bytes decoded without error, so hasError must be read after the conversion
    // above.
    if (charset.startsWith(QLatin1String("utf")) || !utf8.hasError()) return text;
    return qt_text(body);
}

RemotePage::RemotePage(QTextBrowser* view, QUrl built_in)
    : QObject(view), view_(view), built_in_(std::move(built_in)) {
    view_->setSource(built_in_);
}

RemotePage::~RemotePage() {
    // The flag is set before the join; otherwise the wait could last as long as the fetch itself.
    if (cancel_) *cancel_ = true;
    if (reading_.joinable()) reading_.join();
}

void RemotePage::load(const QString& address) {
    address_ = address;
    if (cancel_) *cancel_ = true;
    // Assigning to a std::thread that is still joinable ends the program, so the old thread is
    // joined before reading_ is reused.
    if (reading_.joinable()) reading_.join();
    cancel_.reset();
    view_->setSource(built_in_);
    if (address.isEmpty()) {
        emit finished(true);
        return;
    }
    // Each load gets its own flag, and the thread keeps a shared copy, so resetting cancel_ does
    // not take it away from a read.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    const std::string target = address.toStdString();
    reading_ = std::thread([this, target, address, cancel = cancel_] {
        PageOptions options;
        options.timeout_seconds = 30;
        options.cancel = cancel;
        const Reply reply = fetch_reply(target, options);
        const bool ok = reply.ok() && reply.status >= 200 && reply.status < 300;
        const QString text = ok ? page_body_text(reply.body, reply.headers) : failure_text(reply);
        // A read cancelled by now queues nothing, so finished is not emitted for it.
        if (*cancel) return;
        // Queued to the window thread; the destructor joins this thread
        // before the object goes, so the call never finds it gone.
        QMetaObject::invokeMethod(
            this, [this, address, ok, text] { show_reply(address, ok, text); },
            Qt::QueuedConnection);
    });
}

void RemotePage::show_reply(const QString& address, bool ok, const QString& text) {
    if (address != address_) return;  // a later load took over
    if (ok) {
        // Set before the HTML so that relative links and images resolve against the page's
        // address.
        view_->document()->setBaseUrl(QUrl(address));
        view_->setHtml(text);
    } else {
        // The built-in page stays, with a word on why the address is not shown.
        QTextCursor top(view_->document());
        // A new cursor stands at the start of the document, so the notice lands above the built-in
        // text. Address and reason are escaped because they go in as HTML.
        top.insertHtml(QStringLiteral("<p style=\"color:#b00000\">") +
                       QStringLiteral("无法打开 ").toHtmlEscaped() + address.toHtmlEscaped() +
                       QStringLiteral("（") + text.toHtmlEscaped() + QStringLiteral("）</p>"));
    }
    emit finished(ok);
}

}  // namespace corvena::ui
