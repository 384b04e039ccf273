#pragma once

#include <QObject>
#include <QString>
#include <functional>

typedef struct _GSettings GSettings;

namespace brindlecap {

// One boolean key of one GSettings schema, followed: `changed` runs on the GUI thread with each
// new value. The schema is looked up first, so a schema or key that is not installed leaves the
// setting unavailable (and false) instead of aborting.
class GnomeSetting : public QObject {
public:
    GnomeSetting(const QString& schema, const QString& key, std::function<void(bool)> changed,
                 QObject* parent = nullptr);
    ~GnomeSetting() override;

    bool isAvailable() const { return settings_ != nullptr; }
    bool value() const;

private:
    static void onChanged(GSettings* settings, const char* key, void* self);

    QByteArray key_;
    std::function<void(bool)> changed_;
    GSettings* settings_ = nullptr;
    unsigned long handler_ = 0;
};

}  // namespace brindlecap
