/*
 * Builds the strings the pages show: group titles, progress and button captions, a folder path
 * with the home folder written as a tilde, and the sentence saying what stopping a running item
 * does. Each function reads only its arguments. stopDetail uses homeRelative for the folder that
 * opens its sentence.
 */
#include "pages/page_words.h"

#include <algorithm>
#include <string>

#include "model/wording.h"

namespace brindlecap::PageWords {

QString progress(const QString& verb, int done, int total) {
    // done counts the finished items, so the one in hand is done + 1; std::min holds it at the
    // total once all are done (done 3, total 3 gives "… 3 of 3", not 4 of 3).
    return QStringLiteral("%1 %2 of %3").arg(verb).arg(std::min(done + 1, total)).arg(total);
}

QString groupTitle(corvale::Safety safety) {
    return safety == corvale::Safety::safe ? QStringLiteral("Safe")
                                           : QStringLiteral("Check these first");
}

QString groupTitle(corvale::RunningItem::Group group) {
    return group == corvale::RunningItem::Group::leftRunning ? QStringLiteral("Left running")
                                                             : QStringLiteral("Check these first");
}

QString stop(std::size_t count) {
    if (count == 0) return QStringLiteral("Nothing selected");
    return QStringLiteral("Stop %1").arg(count);
}

QString remove(std::size_t count, const Wording::Parts& freed) {
    if (count == 0) return QStringLiteral("Nothing selected");
    // The count only chooses between the two captions; the figure comes from the parts' total,
    // written to their tenths.
    return QStringLiteral("Delete ") + Wording::gigabytes(freed.total(), freed.tenths);
}

QString homeRelative(const std::filesystem::path& folder, const std::filesystem::path& home) {
    const std::string path = folder.string();
    std::string prefix = home.string();
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    // An empty or root home would make every path look like it lies at home.
    if (prefix.empty() || prefix == "/") return QString::fromStdString(path);
    // Only the home folder itself becomes a bare tilde.
    if (path == prefix) return QStringLiteral("~");
    // Trailing slashes were trimmed from the prefix, so a home given as "/home/ann/" still turns
    // "/home/ann/site" into "~/site".
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
        path[prefix.size()] == '/')
        return QStringLiteral("~") + QString::fromStdString(path.substr(prefix.size()));
    return QString::fromStdString(path);
}

QString stopDetail(const corvale::RunningItem& item, const std::filesystem::path& home) {
    QString sentence;
    // The folder sentence, when the item has one, comes first; each kind's explanation is appended
    // to it.
    if (item.folder)
        sentence = QStringLiteral("In ") + Wording::isolated(homeRelative(*item.folder, home)) +
                   QStringLiteral(". ");
    switch (item.kind) {
        case corvale::RunningItem::Kind::server:
            // A server with its own stop instructions shows those as they are, in place of the
            // Control-C sentence.
            if (item.stopElsewhere) return sentence + QString::fromStdString(*item.stopElsewhere);
            // A non-breaking hyphen: the key's name never breaks across lines.
            return sentence + QStringLiteral("Stop asks it to quit, like Control\u2011C.");
        case corvale::RunningItem::Kind::simulator:
            return sentence + QStringLiteral("Stop shuts the simulator down. Its apps and data stay.");
        case corvale::RunningItem::Kind::container:
            return sentence + QStringLiteral("Stop stops the container. It isn't removed.");
    }
    // Reached only for a kind outside the three cases, giving just the folder sentence or an empty
    // string.
    return sentence;
}

}  // namespace brindlecap::PageWords
