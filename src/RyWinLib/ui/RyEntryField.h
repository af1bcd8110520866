#pragma once
// An entry field that takes a file dropped from the desktop. Before the dropped path becomes its
// text, the dialog around it hears of the drop and may veto each item; a path the field cannot
// hold whole is refused with a beep, since a shortened path names another file.

#include <QLineEdit>
#include <QString>

#include <cstdint>

class QMimeData;

namespace orvel {

/// What the dialog around an entry field hears of a drop on it (the nearest ancestor that
/// implements this). Every question answers 0 to let the item pass; any other value vetoes.
class RyEntryDropClient {
public:
    virtual ~RyEntryDropClient() = default;
    /// A drop of count items begins.
    virtual void dropBegins(int /*fieldId*/, int /*count*/) {}
    /// The folder the item lies in.
    virtual std::uint32_t dropDirectory(int /*fieldId*/, const QString& /*directory*/) { return 0; }
    /// The item's file name without its folder.
    virtual std::uint32_t dropFileName(int /*fieldId*/, const QString& /*name*/) { return 0; }
    /// The item's full path.
    virtual std::uint32_t dropPath(int /*fieldId*/, const QString& /*path*/) { return 0; }
    /// The drop has ended, whether it changed the text or not.
    virtual void dropEnded(int /*fieldId*/) {}
};

class RyEntryField : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int kTextLimit = 520;
    /// The mechanism of files from the desktop; the only one this field can render.
    static constexpr const char* kFileMechanism = "DRM_OS2FILE";

    explicit RyEntryField(QWidget* parent = nullptr);

    /// The rendering mechanism a drop must offer; only kFileMechanism accepts anything.
    void setRenderingMechanism(const QString& mechanism) { mechanism_ = mechanism; }
    QString renderingMechanism() const { return mechanism_; }
    /// The format accepted: empty for any file, otherwise file-name patterns ("*.cfg *.kwz").
    void setDropFormat(const QString& format) { format_ = format; }
    QString dropFormat() const { return format_; }

    /// Whether the field would take the drop (its first item is a local file in its format).
    bool acceptsDrop(const QMimeData* mime) const;
    /// Runs the drop protocol over the data's local files. Returns whether the text changed.
    bool dropFiles(const QMimeData* mime);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    RyEntryDropClient* dropClient() const;

    QString mechanism_ = QString::fromLatin1(kFileMechanism);
    QString format_;
};

} // namespace orvel
