// clang-format off
// GIO first: its headers use words that Qt defines as macros.
#include <gio/gio.h>
#include "look/gnome_settings.h"
// clang-format on

namespace brindlecap {

GnomeSetting::GnomeSetting(const QString& schema, const QString& key,
                           std::function<void(bool)> changed, QObject* parent)
    : QObject(parent), key_(key.toUtf8()), changed_(std::move(changed)) {
    // There may be no default source at all when no schemas are installed.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();  // not owned
    if (!source) return;
    GSettingsSchema* found =
        g_settings_schema_source_lookup(source, schema.toUtf8().constData(), TRUE);
    if (!found) return;
    const bool hasKey = g_settings_schema_has_key(found, key_.constData());
    if (hasKey) {
        GVariantType* boolean = g_variant_type_new("b");
        GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(found, key_.constData());
        // Only a key whose value type is exactly "b" is followed, since it is read with
        // g_settings_get_boolean; any other type leaves settings_ null.
        const bool isBool =
            g_variant_type_equal(g_settings_schema_key_get_value_type(schemaKey), boolean);
        g_settings_schema_key_unref(schemaKey);
        g_variant_type_free(boolean);
        if (isBool) settings_ = g_settings_new_full(found, nullptr, nullptr);
    }
    // The lookup's reference is dropped whether or not settings were made.
    g_settings_schema_unref(found);
    if (!settings_) return;
    // The detailed signal fires only for this key, not for every key in the schema.
    const QByteArray signal = "changed::" + key_;
    handler_ =
        g_signal_connect(settings_, signal.constData(), G_CALLBACK(&GnomeSetting::onChanged), this);
    // GSettings only reports changes of keys that were read once.
    (void)value();
}

GnomeSetting::~GnomeSetting() {
    if (!settings_) return;
    // Disconnecting before the unref keeps a later emission from reaching a destroyed object.
    g_signal_handler_disconnect(settings_, handler_);
    g_object_unref(settings_);
}

bool GnomeSetting::value() const {
    return settings_ && g_settings_get_boolean(settings_, key_.constData());
}

// GLib calls this with the pointer given at connect time as self.
void GnomeSetting::onChanged(GSettings*, const char*, void* self) {
    auto* setting = static_cast<GnomeSetting*>(self);
    if (setting->changed_) setting->changed_(setting->value());
}

}  // namespace brindlecap
