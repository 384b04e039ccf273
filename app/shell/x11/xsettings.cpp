/*
 * Parses the XSETTINGS byte blob and finds one string setting in it. Reader walks the bytes front
 * to back and checks every read against what is left, so data that is cut short or gives false
 * lengths ends in a failed read, never in a read past the end. The blob's first byte sets, once,
 * the byte order of every later number. The live overload finds the settings daemon through its
 * selection on $DISPLAY's screen, fetches the property as bytes and hands them to the parser.
 */
#include "shell/x11/xsettings.h"

#include <xcb/xcb.h>

#include <QtEndian>
#include <cstdint>
#include <string>

#include "shell/x11/x11_root.h"
#include "shell/x11/x11_window.h"

namespace brindlecap::X11 {

namespace {

// Reads the data front to back in the byte order they name; every read checks what is left.
class Reader {
public:
    // Keeps only a reference, so the data must outlive the Reader.
    Reader(const QByteArray& data) : data_(data) {}
    bool skip(qsizetype bytes) {
        // Compares what is left with the request instead of adding to at_, so a large count cannot
        // overflow the check.
        if (bytes < 0 || data_.size() - at_ < bytes) return false;
        at_ += bytes;
        return true;
    }
    bool byte(std::uint8_t& value) {
        if (data_.size() - at_ < 1) return false;
        value = std::uint8_t(data_[at_++]);
        return true;
    }
    template <class T>
    bool number(T& value) {
        if (data_.size() - at_ < qsizetype(sizeof(T))) return false;
        const auto* bytes = reinterpret_cast<const uchar*>(data_.constData() + at_);
        // msbFirst must be set before the first multi-byte read, which is why the header's order
        // is read as a single byte.
        value = msbFirst ? qFromBigEndian<T>(bytes) : qFromLittleEndian<T>(bytes);
        at_ += sizeof(T);
        return true;
    }
    // `length` bytes, then the padding to a multiple of four.
    bool text(std::uint32_t length, QByteArray& value) {
        // Checked before mid() so a length beyond what is left fails instead of giving a shortened
        // value.
        if (length > std::uint32_t(data_.size() - at_)) return false;
        value = data_.mid(at_, qsizetype(length));
        // Example: length 13 skips 13 bytes, then 3 of padding; length 12 skips no padding.
        return skip(qsizetype(length)) && skip((4 - qsizetype(length) % 4) % 4);
    }
    bool msbFirst = false;

private:
    const QByteArray& data_;
    qsizetype at_ = 0;
};

}  // namespace

std::optional<QString> xsettingsString(const QByteArray& data, std::string_view name) {
    Reader read(data);
    // Header: order byte, three unused bytes, serial, count; each setting then has a type, one
    // unused byte, a name length, the padded name, a last-change serial and its value.
    std::uint8_t order = 0;
    std::uint32_t serial = 0, count = 0;
    if (!read.byte(order) || !read.skip(3)) return std::nullopt;
    // 1 means most significant byte first; any other value is read as least significant first.
    read.msbFirst = order == 1;
    if (!read.number(serial) || !read.number(count)) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t type = 0;
        std::uint16_t nameLength = 0;
        std::uint32_t lastChange = 0;
        QByteArray settingName;
        if (!read.byte(type) || !read.skip(1) || !read.number(nameLength) ||
            !read.text(nameLength, settingName) || !read.number(lastChange))
            return std::nullopt;
        // Settings before the wanted one are skipped by their type's fixed size; an unknown type
        // ends the search with none, since its size cannot be known.
        switch (type) {
            case 0:  // an integer
                if (!read.skip(4)) return std::nullopt;
                break;
            case 1: {  // a string
                std::uint32_t length = 0;
                QByteArray value;
                if (!read.number(length) || !read.text(length, value)) return std::nullopt;
                // The first string setting with that name wins; an integer or colour of the same
                // name is passed over.
                if (settingName.toStdString() == name) return QString::fromUtf8(value);
                break;
            }
            case 2:  // a colour: four 16-bit channels
                if (!read.skip(8)) return std::nullopt;
                break;
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<QString> xsettingsString(std::string_view name) {
    xcb_connection_t* c = connection();
    if (!c) return std::nullopt;
    // Example: screen 1 gives _XSETTINGS_S1.
    const std::string selection = "_XSETTINGS_S" + std::to_string(screenNumber());
    const xcb_window_t owner = selectionOwner(c, atom(c, selection.c_str()));
    if (owner == XCB_NONE) return std::nullopt;
    const xcb_atom_t settings = atom(c, "_XSETTINGS_SETTINGS");
    // At most 256 KiB: a daemon's settings are a few kilobytes.
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, owner, settings, settings, 0, 64 * 1024), nullptr));
    // Only 8-bit data are taken, since the blob is read byte by byte.
    if (!reply || reply->format != 8) return std::nullopt;
    const QByteArray data(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          xcb_get_property_value_length(reply.get()));
    return xsettingsString(data, name);
}

}  // namespace brindlecap::X11
