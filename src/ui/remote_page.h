// A web address shown in a text browser: a text browser reads only local
// files, so the page is read off the window thread with the program's own
// web client and shown once it has come; the built-in page stands in while
// it loads and when it cannot be read.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

class QTextBrowser;

namespace corvena::ui {

// A page body as text, in the character set its reply header or its own
// <meta> names; without one, UTF-8 when it is valid UTF-8, else GBK.
QString page_body_text(const std::string& body, const std::string& headers);

class RemotePage : public QObject {
    Q_OBJECT

  public:
    // Shows `built_in` (a qrc: address) until a load says otherwise.
    RemotePage(QTextBrowser* view, QUrl built_in);
    // Cancels a read in flight and waits for it (about a second at most).
    ~RemotePage() override;

    // Reads `address` and shows it; an empty address shows the built-in page.
    void load(const QString& address);
    QString address() const { return address_; }

  signals:
    void finished(bool shown);

  private:
    void show_reply(const QString& address, bool ok, const QString& text);

    QTextBrowser* view_;
    QUrl built_in_;
    QString address_;
    std::thread reading_;
    std::shared_ptr<std::atomic<bool>> cancel_;
};

}  // namespace corvena::ui
