/*
 * Builds and shows task dialogs through a replaceable service. TTaskDialog::Execute asks
 * TaskDialogService for the installed service or the built-in one. The built-in service builds a
 * TTaskDialogForm from the settings, runs it modally and returns its result. The form lays out an
 * icon, a title, the text and optional expandable details above a bar of buttons. Every button,
 * custom or common, is wired to Press, which stores the button's result number and ends the dialog
 * with it. Escape and the close box go through reject, which answers mrCancel only when cancelling
 * is allowed.
 */
#include "platform/TaskDialog.h"

#include <QApplication>
#include <QCommandLinkButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
struct CommonButtonInfo {
    TTaskDialogCommonButton Flag;
    TModalResult Result;
    const char* Text;
};

// In the order the buttons stand from left to right.
const CommonButtonInfo CommonButtonInfos[] = {
    {tcbOk, mrOk, "OK"},
    {tcbYes, mrYes, "&Ja"},
    {tcbNo, mrNo, "&Nein"},
    {tcbRetry, mrRetry, "&Wiederholen"},
    {tcbCancel, mrCancel, "Abbrechen"},
    {tcbClose, mrClose, "&Schließen"},
};

class QtTaskDialogService final : public TTaskDialogService {
public:
    int Show(const TTaskDialog& dialog, QWidget* parent) override
    {
        TTaskDialogForm form(dialog, parent);
        form.exec();
        return form.Result();
    }
};

TTaskDialogService* gService = nullptr;

// With tfUseHiconMain, CustomMainIcon is used as given, even a null one. Otherwise the icon is the
// style's standard one. tdiNone gives a null icon, which the form treats as no icon at all.
QIcon MainIconOf(const TTaskDialog& dialog)
{
    if (dialog.Flags & tfUseHiconMain)
        return dialog.CustomMainIcon;
    QStyle* style = QApplication::style();
    switch (dialog.MainIcon) {
    case tdiNone: break;
    case tdiWarning: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case tdiError: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case tdiInformation: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case tdiShield: return style->standardIcon(QStyle::SP_VistaShield);
    }
    return QIcon();
}
}  // namespace

TTaskDialogButtonItem& TTaskDialog::AddButton(const QString& caption, const QString& commandLinkHint)
{
    TTaskDialogButtonItem item;
    item.Caption = caption;
    item.CommandLinkHint = commandLinkHint;
    // The result is 100 plus the count before appending, so buttons added one after another get
    // 100, 101, and so on. Items appended to Buttons directly keep their own ModalResult. The
    // returned reference points into the list and may move when the list grows.
    item.ModalResult = TaskDialogFirstButtonResult + int(Buttons.size());
    Buttons.append(item);
    return Buttons.last();
}

bool TTaskDialog::Execute(QWidget* parent)
{
    // Always true. The service's answer, mrCancel for a cancelled real dialog, lands in
    // ModalResult.
    ModalResult = TaskDialogService().Show(*this, parent);
    return true;
}

TTaskDialogService& TaskDialogService()
{
    static QtTaskDialogService real;
    return gService ? *gService : real;
}

void SetTaskDialogService(TTaskDialogService* service)
{
    gService = service;
}

// Matches one flag exactly; a combined set gives mrNone.
TModalResult TaskDialogCommonResult(TTaskDialogCommonButton button)
{
    for (const CommonButtonInfo& info : CommonButtonInfos)
        if (info.Flag == button)
            return info.Result;
    return mrNone;
}

TTaskDialogForm::TTaskDialogForm(const TTaskDialog& dialog, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(dialog.Caption.isEmpty() ? QApplication::applicationDisplayName() : dialog.Caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Cancelling is allowed with a Cancel button or with the flag; reject reads this.
    FCancellable = (dialog.CommonButtons & tcbCancel) || (dialog.Flags & tfAllowDialogCancellation);
    // A non-empty ExpandButtonCaption serves both states. Only the empty case gives two different
    // German captions.
    FExpandCaption =
        dialog.ExpandButtonCaption.isEmpty() ? QStringLiteral("Details einblenden") : dialog.ExpandButtonCaption;
    FCollapseCaption =
        dialog.ExpandButtonCaption.isEmpty() ? QStringLiteral("Details ausblenden") : dialog.ExpandButtonCaption;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The content area in the window colour, the buttons below it on the button face,
    // as the desktop's task dialogs look.
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("Content"));
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    // The content area takes the Base colour, the colour behind text fields, as its background.
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    content->setPalette(pal);
    outer->addWidget(content);

    auto* contentRow = new QHBoxLayout(content);
    contentRow->setContentsMargins(12, 12, 12, 12);
    contentRow->setSpacing(12);
    const QIcon icon = MainIconOf(dialog);
    if (!icon.isNull()) {
        // The icon takes the style's large-icon size and the label is fixed to it, so the icon
        // neither scales nor stretches the row.
        const int size = style()->pixelMetric(QStyle::PM_LargeIconSize);
        IconLabel = new QLabel(content);
        IconLabel->setObjectName(QStringLiteral("MainIcon"));
        IconLabel->setPixmap(icon.pixmap(size, size));
        IconLabel->setFixedSize(size, size);
        contentRow->addWidget(IconLabel, 0, Qt::AlignTop);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(10);
    contentRow->addLayout(texts, 1);
    if (!dialog.Title.isEmpty()) {
        TitleLabel = new QLabel(dialog.Title, content);
        TitleLabel->setTextFormat(Qt::PlainText);
        TitleLabel->setWordWrap(true);
        QFont font = TitleLabel->font();
        font.setPointSizeF(font.pointSizeF() * 1.4);
        TitleLabel->setFont(font);
        QPalette titlePal = TitleLabel->palette();
        // A fixed blue for the main instruction, independent of the palette.
        titlePal.setColor(QPalette::WindowText, QColor(0, 51, 153));
        TitleLabel->setPalette(titlePal);
        texts->addWidget(TitleLabel);
    }
    TextLabel = new QLabel(dialog.Text, content);
    TextLabel->setTextFormat(Qt::PlainText);
    TextLabel->setWordWrap(true);
    // A minimum width stops word wrap from squeezing the text into a narrow column.
    TextLabel->setMinimumWidth(320);
    TextLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(TextLabel);
    if (!dialog.ExpandedText.isEmpty()) {
        ExpandedLabel = new QLabel(dialog.ExpandedText, content);
        ExpandedLabel->setTextFormat(Qt::PlainText);
        ExpandedLabel->setWordWrap(true);
        ExpandedLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(ExpandedLabel);
    }

    const bool commandLinks = dialog.Flags & tfUseCommandLinks;
    QAbstractButton* defaultButton = nullptr;
    auto connectResult = [this](QAbstractButton* button, int result) {
        connect(button, &QAbstractButton::clicked, this, [this, result] { Press(result); });
    };
    QList<QPushButton*> rowButtons;
    for (const TTaskDialogButtonItem& item : dialog.Buttons) {
        QPushButton* button;
        // Command links stack in the text column. Plain custom buttons are held back and added to
        // the bar after the stretch, so they stand on the right, before the common buttons.
        if (commandLinks) {
            button = new QCommandLinkButton(item.Caption, item.CommandLinkHint, content);
            texts->addWidget(button);
        } else {
            button = new QPushButton(item.Caption, this);
            rowButtons.append(button);
        }
        button->setProperty("modalResult", item.ModalResult);
        connectResult(button, item.ModalResult);
        CustomButtons.append(button);
        // The first custom button marked Default wins; later ones are ignored.
        if (item.Default && !defaultButton)
            defaultButton = button;
    }
    texts->addStretch(1);

    auto* buttonBar = new QWidget(this);
    buttonBar->setObjectName(QStringLiteral("Buttons"));
    outer->addWidget(buttonBar);
    auto* buttonRow = new QHBoxLayout(buttonBar);
    buttonRow->setContentsMargins(12, 10, 12, 10);
    buttonRow->setSpacing(6);
    if (ExpandedLabel) {
        ExpandButton = new QToolButton(buttonBar);
        ExpandButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        ExpandButton->setAutoRaise(true);
        // Toggles by the label's visibility relative to the dialog, which is already correct
        // before the dialog is shown.
        connect(ExpandButton, &QToolButton::clicked, this, [this] { SetExpanded(!ExpandedLabel->isVisibleTo(this)); });
        buttonRow->addWidget(ExpandButton);
        // Sets the starting state, so caption and arrow match the label from the start.
        SetExpanded(dialog.Flags & tfExpandedByDefault);
    }
    buttonRow->addStretch(1);
    for (QPushButton* button : rowButtons)
        buttonRow->addWidget(button);
    TTaskDialogCommonButtons common = dialog.CommonButtons;
    // CommonButtons 0 with no custom buttons gives OK alone. With custom buttons and no common
    // ones, the bar holds no common button.
    if (!common && dialog.Buttons.isEmpty())
        common = tcbOk;  // a dialog always has a way out
    for (const CommonButtonInfo& info : CommonButtonInfos) {
        if (!(common & info.Flag))
            continue;
        auto* button = new QPushButton(QString::fromUtf8(info.Text), buttonBar);
        button->setProperty("modalResult", int(info.Result));
        connectResult(button, info.Result);
        buttonRow->addWidget(button);
        CommonButtons.append(button);
        // DefaultButton counts only when no custom button claimed Default first.
        if (info.Result == dialog.DefaultButton && !defaultButton)
            defaultButton = button;
    }
    if (!defaultButton)
        defaultButton = !CustomButtons.isEmpty() ? CustomButtons.first() : CommonButtons.value(0);
    for (QAbstractButton* button : CustomButtons + CommonButtons) {
        // Every button created above is a QPushButton; QCommandLinkButton derives from it.
        auto* push = static_cast<QPushButton*>(button);
        // With auto-default off, moving focus between buttons does not move the Enter key away
        // from the chosen default.
        push->setAutoDefault(false);
        push->setDefault(button == defaultButton);
    }
    if (defaultButton)
        defaultButton->setFocus();
    // A fixed size makes the window resize itself when the details show or hide, and keeps the
    // user from resizing it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TTaskDialogForm::SetExpanded(bool expanded)
{
    if (!ExpandedLabel)
        return;
    ExpandedLabel->setVisible(expanded);
    ExpandButton->setText(expanded ? FCollapseCaption : FExpandCaption);
    ExpandButton->setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
}

// Escape and the window's close box both arrive here. Without permission nothing happens and the
// dialog stays open.
void TTaskDialogForm::reject()
{
    // Without a Cancel button and without the cancellation flag the dialog cannot be
    // closed other than by one of its buttons.
    if (FCancellable)
        Press(mrCancel);
}

void TTaskDialogForm::Press(int result)
{
    // Result reads FResult, which stays mrCancel until a button is pressed. done also makes the
    // number exec's return value.
    FResult = result;
    done(result);
}
