// The generator's client, key test, catalogue load, state machine and observable inputs. The
// generation itself is in vellacor_skybox_generator_results.cpp.
#include "sdk/generation/vellacor_skybox_generator.hpp"

#include <exception>
#include <stdexcept>
#include <utility>

#include "engine/async/unhandled_error.hpp"
#include "engine/core/log.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/client/string_extensions.hpp"
#include "sdk/client/vellacor_authentication.hpp"
#include "sdk/client/vellacor_client_settings.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/vellacor_client.hpp"

namespace vellacor {

// Shared by all generators in the process and guarded by no lock, so they rely on every call
// staying on the main thread.
std::shared_ptr<VellacorClient> VellacorSkyboxGenerator::s_client;
std::optional<VellacorConfiguration> VellacorSkyboxGenerator::s_configuration;
engine::Task<void> VellacorSkyboxGenerator::s_loadingTask;

namespace {

// Keeps the menu's order and drops null entries. Only the exact text "disabled" excludes a style,
// so an empty or unfamiliar status counts as enabled. Styles nested inside a family are not
// examined.
std::vector<SkyboxStylePtr> EnabledFamilies(const std::vector<SkyboxStylePtr>& menu) {
    std::vector<SkyboxStylePtr> families;
    for (const auto& style : menu) {
        if (style && style->Status() != "disabled") families.push_back(style);
    }
    return families;
}

}  // namespace

VellacorSkyboxGenerator::VellacorSkyboxGenerator()
    : _apiKey("API key needed. Get one at " + std::string(VellacorSettings::ApiKeySignUpUrl)) {}

// ---- Process-wide state ----

std::shared_ptr<VellacorClient> VellacorSkyboxGenerator::VellacorClient() {
    // Inside this class the plain name VellacorClient means this method, which is why the type is
    // written with its namespace below.
    if (s_client) return s_client;
    if (s_configuration) {
        s_client = std::make_shared<vellacor::VellacorClient>(s_configuration);
    } else {
        s_client = std::make_shared<vellacor::VellacorClient>(
            VellacorAuthentication::LoadDefaultsReversed(), VellacorClientSettings());
    }
    return s_client;
}

// Passing null drops the shared client, and the next VellacorClient() call builds a new one.
void VellacorSkyboxGenerator::SetVellacorClient(std::shared_ptr<vellacor::VellacorClient> client) {
    s_client = std::move(client);
}

const std::optional<VellacorConfiguration>& VellacorSkyboxGenerator::Configuration() {
    return s_configuration;
}

void VellacorSkyboxGenerator::SetConfiguration(std::optional<VellacorConfiguration> configuration) {
    // A client that already exists keeps the settings it was built with; the new configuration
    // counts once s_client is empty and VellacorClient() builds again.
    s_configuration = std::move(configuration);
}

// ---- State, errors, key test ----

void VellacorSkyboxGenerator::SetState(State state) {
    // Stored before the event, so a handler that reads CurrentState() sees the new value.
    _state = state;
    OnStateChanged(state);
}

void VellacorSkyboxGenerator::SetError(std::string text) {
    _lastError = std::move(text);
    engine::Log::Error(_lastError);
    OnErrorChanged();
}

void VellacorSkyboxGenerator::ClearError() {
    _lastError.clear();
    OnErrorChanged();
}

void VellacorSkyboxGenerator::SetInvalid(bool showError) {
    // The text goes first, so that handlers of the state change can already read it from
    // LastError().
    if (showError) SetError(std::string(ApiKeyErrorText));
    SetState(State::NeedApiKey);
}

bool VellacorSkyboxGenerator::CheckApiKeyValid() {
    // Reads s_client directly instead of calling VellacorClient(), so this test never starts the
    // default key lookup. An existing client takes precedence over the component's own
    // configuration.
    if (s_client) {
        if (!s_client->HasValidAuthentication()) {
            SetInvalid(true);
            return false;
        }
        try {
            s_client->ValidateAuthentication();
        } catch (...) {
            SetInvalid(true);
            return false;
        }
    } else if (_configuration) {
        // A blank key means that none was entered yet: the state changes, but no error is shown.
        if (IsBlank(_configuration->ApiKey())) {
            SetInvalid(false);
            return false;
        }
        try {
            // Construction is inside the try as well, so a configuration the client refuses by
            // throwing ends as a key error, not as an exception for the caller.
            s_client = std::make_shared<vellacor::VellacorClient>(_configuration);
            if (!s_client->HasValidAuthentication()) {
                SetInvalid(true);
                return false;
            }
            s_client->ValidateAuthentication();
        } catch (...) {
            SetInvalid(true);
            return false;
        }
    } else {
        SetInvalid(true);
    }
    if (s_client) return true;
    // Reached when there is neither a client nor a configuration. SetInvalid(false) leaves the
    // error text set above in place.
    SetInvalid(false);
    return false;
}

// ---- Catalogue ----

void VellacorSkyboxGenerator::Load() {
    engine::Forget(LoadAsync(), "VellacorSkyboxGenerator.Load");
}

engine::Task<void> VellacorSkyboxGenerator::LoadAsync() {
    if (s_loadingTask.IsValid()) {
        // The wait uses a copy of the handle, because the caller that started the load resets
        // s_loadingTask when it ends.
        engine::Task<void> running = s_loadingTask;
        co_await running;
        co_return;
    }
    engine::Task<void> loading = LoadInternalAsync();
    s_loadingTask = loading;
    std::exception_ptr failure;
    try {
        co_await loading;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared on success and failure alike, before the rethrow; otherwise later calls would find
    // the finished task and wait on it instead of loading again. From the wait onwards only locals
    // and this static are used, so the component need not outlive it here.
    s_loadingTask = {};
    if (failure) std::rethrow_exception(failure);
}

engine::Task<void> VellacorSkyboxGenerator::LoadInternalAsync() {
    // The component's memory stays while the load runs, even if it is destroyed meanwhile.
    auto self = engine::RefTo(*this);
    ClearError();
    if (!CheckApiKeyValid()) co_return;
    // A local share keeps this client alive across the waits, even if SetVellacorClient replaces
    // it meanwhile.
    std::shared_ptr<vellacor::VellacorClient> client = s_client;
    const engine::CancellationToken token = DestroyCancellationToken();
    std::exception_ptr failure;
    try {
        auto model2 = co_await client->SkyboxEndpoint().GetSkyboxStylesMenuAsync(SkyboxModel::Model2, token);
        // Stored before the second request: if that one fails, this list is already new while the
        // combined and active lists keep their old contents.
        _model2StyleFamilies = EnabledFamilies(model2);
        auto model3 = co_await client->SkyboxEndpoint().GetSkyboxStylesMenuAsync(SkyboxModel::Model3, token);
        _model3StyleFamilies = EnabledFamilies(model3);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // An aborted request reaches here as a RestException: the token tells a cancellation.
        if (token.IsCancellationRequested() || engine::IsCancellation(failure)) {
            engine::Log::Info("Loading the style catalogue was cancelled.");
            co_return;
        }
        try {
            // Thrown again only to sort the failure by type; nothing leaves this block.
            std::rethrow_exception(failure);
        } catch (const RestException& error) {
            // A 403 means that the key was refused, so the client is marked for the next
            // CheckApiKeyValid and the user sees the key error. Other failures are only logged,
            // and the state stays as it was.
            if (error.RestResponse().Code() == 403) {
                client->SetHasValidAuthentication(false);
                SetError(std::string(ApiKeyErrorText));
                SetState(State::NeedApiKey);
            } else {
                engine::Log::Error(error.what());
            }
        } catch (...) {
            engine::Log::Error(engine::ErrorMessage(failure));
        }
        co_return;
    }
    _allModelStyleFamilies = _model3StyleFamilies;
    _allModelStyleFamilies.insert(_allModelStyleFamilies.end(), _model2StyleFamilies.begin(),
                                  _model2StyleFamilies.end());
    // Raised before the state changes, so the lists are filled by the time a handler hears of
    // Ready.
    UpdateActiveStyleList();
    // Ready means that no generation runs: a catalogue that arrives during one (a screen enabled
    // anew, as the app's game scene builds one on each visit) leaves its state be.
    if (_state != State::Generating) SetState(State::Ready);
}

void VellacorSkyboxGenerator::RebuildActiveStyleList() {
    // Every version other than Model2 gets the Model 3 list.
    _styleFamilies = _modelVersion == SkyboxModel::Model2 ? _model2StyleFamilies : _model3StyleFamilies;
}

void VellacorSkyboxGenerator::UpdateActiveStyleList() {
    RebuildActiveStyleList();
    OnPropertyChanged();
}

// ---- Observable inputs ----

void VellacorSkyboxGenerator::SetModelVersion(SkyboxModel model) {
    if (model == _modelVersion) return;
    _modelVersion = model;
    // Handlers of this first notification still see the old selection, which may belong to the
    // other model; the second one, below, reports it cleared.
    UpdateActiveStyleList();
    _selectedStyle = nullptr;
    OnPropertyChanged();
}

SkyboxStylePtr VellacorSkyboxGenerator::SelectedStyle() const {
    if (!_selectedStyle || _selectedStyle->Id() == 0) return nullptr;
    return _selectedStyle;
}

void VellacorSkyboxGenerator::SetSelectedStyle(SkyboxStylePtr style) {
    if (SameStyle(style, _selectedStyle)) return;
    // Id 0 is stored as no selection, so the field does not hold the "All Styles" entry after this
    // call.
    _selectedStyle = style && style->Id() != 0 ? std::move(style) : nullptr;
    OnPropertyChanged();
}

void VellacorSkyboxGenerator::SetPrompt(std::string prompt) {
    if (prompt == _prompt) return;
    _prompt = std::move(prompt);
    OnPropertyChanged();
}

void VellacorSkyboxGenerator::SetNegativeText(std::string negativeText) {
    if (negativeText == _negativeText) return;
    _negativeText = std::move(negativeText);
    OnPropertyChanged();
}

void VellacorSkyboxGenerator::SetSeed(std::int32_t seed) {
    if (seed == _seed) return;
    _seed = seed;
    OnPropertyChanged();
}

void VellacorSkyboxGenerator::SetEnhancePrompt(bool enhancePrompt) {
    if (enhancePrompt == _enhancePrompt) return;
    _enhancePrompt = enhancePrompt;
    OnPropertyChanged();
}

void VellacorSkyboxGenerator::SetRemix(bool remix) {
    if (remix == _remix) return;
    _remix = remix;
    OnPropertyChanged();
}

void VellacorSkyboxGenerator::SetCubemapFaceSize(int size) {
    // Checked before storing, so a refused size leaves the previous one in force. Unlike the
    // setters above, this one raises no event.
    if (size < 1) throw std::invalid_argument("The cube face size must be at least 1 pixel");
    _cubemapFaceSize = size;
}

}  // namespace vellacor
