#pragma once
// The platform's animation control: plays one of the system's small animations (a file
// flying from folder to folder and the like) or an animation of the program's own
// resources (":/<name>", any format QMovie reads). When stopped it shows StopFrame.

#include <QWidget>

class QMovie;
class QTimer;

enum class TCommonAVI {
    aviNone,
    aviFindFolder,
    aviFindFile,
    aviFindComputer,
    aviCopyFiles,
    aviCopyFile,
    aviRecycleFile,
    aviEmptyRecycle,
    aviDeleteFile
};

class TAnimate : public QWidget {
    Q_OBJECT
public:
    explicit TAnimate(QWidget* parent = nullptr);
    ~TAnimate() override;

    TCommonAVI CommonAVI() const { return FCommonAVI; }
    // Loads a system animation; the control takes its size.
    void SetCommonAVI(TCommonAVI value);
    // Loads an animation resource of the program; the control takes its size. A name
    // without such a resource leaves the control empty.
    void SetResName(const QString& name);
    bool Active() const;
    void SetActive(bool value);
    int StopFrame = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Clear();

    TCommonAVI FCommonAVI = TCommonAVI::aviNone;
    QMovie* FMovie = nullptr;
    QTimer* FTimer;
    int FFrame = 0;
};
