// The popups over the screen: the error popup (its OK button closes it), the loading popup, the
// welcome popup and the confirmation dialog, over the history panel and the skybox preview popup.
// Each card is centred by the screen layout and as high as its content.

#include "engine/ui/close_on_back.hpp"
#include "engine/ui/content_size_fitter.hpp"
#include "sdk/ui/dialog_box.hpp"
#include "sdk/ui/detail/screen_builder_kit.hpp"
#include "sdk/ui/detail/screen_panels.hpp"

namespace vellacor::screen_panels {

using namespace screen_kit;
using engine::UiTheme;

namespace {

// A full-screen popup with a backdrop that takes the pointer, and a card; returns the card.
engine::Ref<engine::RectTransform> Popup(const std::string& name, engine::GameObject& root,
                                         engine::Ref<engine::GameObject>& popup, const engine::Color& scrim) {
    auto rect = Fill(name, root);
    Paint(rect->GameObject(), scrim);
    auto card = Block(name + "Card", rect->GameObject(), 160);
    Paint(card->GameObject(), UiTheme::Surface(), 22)->SetOutline(1, UiTheme::Outline());
    Column(card->GameObject(), 12, {20, 20, 20, 20});
    card->GameObject().AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(
        engine::ContentSizeFitter::FitMode::PreferredSize);
    rect->GameObject().SetActive(false);
    popup = engine::RefTo(rect->GameObject());
    return card;
}

engine::Ref<engine::Label> Paragraph(const std::string& name, engine::GameObject& parent, const std::string& text) {
    auto block = Block(name, parent, 40);
    auto label = Caption(block->GameObject(), text, 15, 400, UiTheme::Text(), engine::TextAlignment::TopLeft);
    label->SetWordWrapping(true);
    return label;
}

}  // namespace

std::vector<engine::Ref<engine::RectTransform>> BuildPopups(engine::GameObject& root, Layout& ui) {
    std::vector<engine::Ref<engine::RectTransform>> cards;

    BuildHistoryAndPreview(root, ui);

    engine::Ref<engine::GameObject> errorPopup;
    auto error = Popup("ErrorPopup", root, errorPopup, UiTheme::Scrim());
    Text("Title", error->GameObject(), "Something went wrong", 18, 700, UiTheme::Text());
    ui._errorText = Paragraph("ErrorText", error->GameObject(), "");
    // The generator's text is shown word for word, never read as markup.
    ui._errorText->SetRichTextEnabled(false);
    auto ok = PillButton("ErrorCloseButton", error->GameObject(), "OK", -1, kTouch, UiTheme::Accent(),
                         {0.03f, 0.05f, 0.12f, 1}, 700);
    // The popup is the button's ancestor: a plain pointer, so that the handler does not keep the
    // tree it lives in alive.
    ok->OnClick().Subscribe([popup = errorPopup.Get()] { popup->SetActive(false); });
    errorPopup->AddComponent<engine::CloseOnBack>()->closeButton = ok;  // Escape is OK
    ui._errorPopup = errorPopup;
    cards.push_back(error);

    auto loading = Popup("LoadingPopup", root, ui._loadingPopup, {0, 0, 0, 0.35f});
    ui._loadingPopupText = Text("LoadingPopupText", loading->GameObject(), "", 16, 500, UiTheme::Text(),
                                engine::TextAlignment::Center);
    cards.push_back(loading);

    auto hello = Popup("HelloPopup", root, ui._helloPopup, UiTheme::Scrim());
    Text("Title", hello->GameObject(), "Welcome to Vellacor", 20, 700, UiTheme::Text());
    Paragraph("Body", hello->GameObject(), "Describe a world in words and it appears as the sky around you.");
    auto start = PillButton("HelloCloseButton", hello->GameObject(), "Start", -1, kTouch, UiTheme::Accent(),
                            {0.03f, 0.05f, 0.12f, 1}, 700);
    start->OnClick().Subscribe([popup = ui._helloPopup.Get()] { popup->SetActive(false); });
    ui._helloPopup->AddComponent<engine::CloseOnBack>()->closeButton = start;
    cards.push_back(hello);

    auto scrim = Fill("DialogScrim", root);
    Paint(scrim->GameObject(), UiTheme::Scrim());
    scrim->GameObject().SetActive(false);
    auto dialog = Block("DialogPopup", root, 180);
    Paint(dialog->GameObject(), UiTheme::Surface(), 22)->SetOutline(1, UiTheme::Outline());
    Column(dialog->GameObject(), 12, {20, 20, 20, 20});
    dialog->GameObject().AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(
        engine::ContentSizeFitter::FitMode::PreferredSize);
    auto headline = Text("HeadlineText", dialog->GameObject(), "", 18, 500, UiTheme::Text());
    auto body = Paragraph("BodyText", dialog->GameObject(), "");
    auto buttons = Block("Buttons", dialog->GameObject(), kTouch);
    Row(buttons->GameObject(), 10);
    auto cancel = PillButton("CancelButton", buttons->GameObject(), "Cancel", -1, kTouch, UiTheme::SurfaceRaised(),
                             UiTheme::Text());
    auto confirm = PillButton("ConfirmButton", buttons->GameObject(), "Confirm", -1, kTouch, UiTheme::Danger(),
                              {0.1f, 0.02f, 0.02f, 1}, 700);
    auto box = dialog->GameObject().AddComponent<DialogBox>();
    box->SetHeadlineText(headline);
    box->SetBodyText(body);
    box->SetConfirmButton(confirm);
    box->SetCancelButton(cancel);
    box->SetScrim(engine::RefTo(scrim->GameObject()));
    dialog->GameObject().SetActive(false);
    ui._dialogPopup = box;
    cards.push_back(dialog);
    return cards;
}

}  // namespace vellacor::screen_panels
