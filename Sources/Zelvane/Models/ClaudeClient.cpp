/*
 * Sends one conversation to the Messages API and reports how it ended. `send` builds the JSON body
 * and hands it to a `ClaudeCall`, which passes it to the transport, has each response judged by
 * `interpret`, and either pauses and sends the same body again or finishes. The call belongs to
 * the owner given to `send` and deletes itself once finished. Its callback runs at most once:
 * every ending, including a cancelled one, goes through `finish`, and a call destroyed earlier
 * with its owner reports nothing.
 */
#include "Zelvane/Models/ClaudeClient.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <cmath>
#include <memory>

namespace zelvane {

using json = nlohmann::json;

QString ClaudeClient::Failure::description() const {
    switch (kind) {
    case Kind::api: return message;
    case Kind::invalidKey: return "The API key was rejected. Check it in Settings.";
    case Kind::rateLimited: return "Rate limit reached. Wait a moment and try again.";
    case Kind::overloaded: return "Claude is temporarily overloaded. Try again shortly.";
    case Kind::malformedResponse: return "The response from Claude could not be read.";
    }
    // Reached only if `kind` holds a value outside the cases above.
    return message;
}

// A cancelled outcome sets neither `failure` nor `error`, so callers must check `cancelled` rather
// than expect words here.
QString ClaudeClient::Outcome::description() const {
    if (failure) return failure->description();
    return error;
}

const QUrl& ClaudeClient::endpoint() {
    static const QUrl url("https://api.anthropic.com/v1/messages");
    return url;
}

ClaudeClient::ClaudeClient(QString apiKey, std::vector<double> retryDelays, Transport transport)
    : apiKey(std::move(apiKey)), retryDelays(std::move(retryDelays)), transport(std::move(transport)) {}

std::optional<QByteArray> ClaudeClient::body(const QString& system, const json& tools, const json& messages,
                                             QString& error) {
    try {
        const json request = {
            {"model", model.toStdString()},
            {"max_tokens", 16000},
            {"output_config", {{"effort", "medium"}}},
            {"thinking", {{"type", "adaptive"}}},
            {"fallbacks", "default"},
            {"system", json::array({{{"type", "text"},
                                     {"text", system.toStdString()},
                                     {"cache_control", {{"type", "ephemeral"}}}}})},
            {"tools", tools},
            {"messages", messages},
        };
        // Bytes that are not valid UTF-8, which file names on disk may contain, become replacement
        // characters; the default handler would throw and the whole request would be lost.
        const std::string text = request.dump(-1, ' ', false, json::error_handler_t::replace);
        return QByteArray::fromStdString(text);
    } catch (const json::exception& failure) {
        error = QString::fromUtf8(failure.what());
        return std::nullopt;
    }
}

QNetworkRequest ClaudeClient::request() const {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeLimitMilliseconds);
    // A redirect is not followed, so the key in the headers goes to `url` alone. A 302 then
    // reaches `interpret` as an ordinary status and ends as an `api` failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("x-api-key", apiKey.toUtf8());
    request.setRawHeader("anthropic-version", "2023-06-01");
    request.setRawHeader("anthropic-beta", "server-side-fallback-2026-07-01");
    return request;
}

ClaudeClient::Outcome ClaudeClient::interpret(const Response& response) {
    Outcome outcome;
    // No status means no HTTP answer arrived: the transport's own words are passed on, and if it
    // gave none the response counts as malformed. Neither case is retried.
    if (!response.status) {
        if (!response.error.isEmpty()) outcome.error = response.error;
        else outcome.failure = Failure{Failure::Kind::malformedResponse, {}};
        return outcome;
    }
    const int status = *response.status;
    // Parsing without exceptions gives a discarded value for bad JSON. Replacing that, or any
    // other non-object, with an empty object lets the lookups below simply find nothing.
    json object = json::parse(response.body.constBegin(), response.body.constEnd(), nullptr, false);
    if (!object.is_object()) object = json::object();

    if (status == 200) {
        const auto content = object.find("content");
        const auto stopReason = object.find("stop_reason");
        const bool blocksAreObjects =
            content != object.end() && content->is_array() &&
            std::all_of(content->begin(), content->end(), [](const json& block) { return block.is_object(); });
        // An empty `content` array passes, since `all_of` holds for no elements; callers must cope
        // with a reply without blocks.
        if (blocksAreObjects && stopReason != object.end() && stopReason->is_string()) {
            outcome.reply = Reply{*content, QString::fromStdString(stopReason->get<std::string>())};
        } else {
            outcome.failure = Failure{Failure::Kind::malformedResponse, {}};
        }
        return outcome;
    }

    // The fallback when the body carries no readable error message: a bare 404 reads "HTTP 404".
    QString message = "HTTP " + QString::number(status);
    if (const auto error = object.find("error"); error != object.end() && error->is_object()) {
        if (const auto text = error->find("message"); text != error->end() && text->is_string())
            message = QString::fromStdString(text->get<std::string>());
    }
    // Only the last branch keeps the server's message. The kind also decides about retries: 429
    // and 500 to 599 are tried again by `ClaudeCall::received`, while 401, 403 and the rest end
    // the call at once.
    if (status == 401 || status == 403) outcome.failure = Failure{Failure::Kind::invalidKey, {}};
    else if (status == 429) outcome.failure = Failure{Failure::Kind::rateLimited, {}};
    else if (status >= 500 && status <= 599) outcome.failure = Failure{Failure::Kind::overloaded, {}};
    else outcome.failure = Failure{Failure::Kind::api, message};
    return outcome;
}

ClaudeClient::Transport ClaudeClient::networkTransport() {
    return [](const QNetworkRequest& request, const QByteArray& body, std::function<void(Response)> done) {
        // One manager for the application, removed with it.
        static QPointer<QNetworkAccessManager> manager;
        if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
        QPointer<QNetworkReply> reply = manager->post(request, body);
        // Shared by the handler below and the returned abort function. `QNetworkReply::abort`
        // emits `finished` itself, so the flag has to be set before aborting for the handler to
        // stay silent.
        auto aborted = std::make_shared<bool>(false);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, aborted, done = std::move(done)] {
            reply->deleteLater();
            if (*aborted) return;
            Response response;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // The status is looked at before the network error because Qt also reports 4xx and 5xx
            // answers as errors, and their bodies hold the message `interpret` reads.
            if (status.isValid()) {
                response.status = status.toInt();
                response.body = reply->readAll();
            } else if (reply->error() == QNetworkReply::OperationCanceledError ||
                       reply->error() == QNetworkReply::TimeoutError) {
                // Not the caller's abort, which is never reported: the transfer limit ran out.
                response.error = ClaudeClient::timedOut;
            } else if (reply->error() != QNetworkReply::NoError) {
                response.error = reply->errorString();
            }
            done(response);
        });
        return [reply, aborted] {
            *aborted = true;
            if (reply) reply->abort();
        };
    };
}

ClaudeCall* ClaudeClient::send(const QString& system, const json& tools, const json& messages, QObject* owner,
                               std::function<void(Outcome)> done) const {
    QString error;
    auto payload = body(system, tools, messages, error);
    auto* call = new ClaudeCall(*this, payload.value_or(QByteArray()), std::move(done), owner);
    if (!payload) {
        Outcome outcome;
        outcome.error = error;
        // Reported from the event loop, as every other end of a call is.
        QTimer::singleShot(0, call, [call, outcome] { call->finish(outcome); });
        return call;
    }
    call->perform();
    return call;
}

ClaudeCall::ClaudeCall(ClaudeClient client, QByteArray body, std::function<void(ClaudeClient::Outcome)> done,
                       QObject* owner)
    : QObject(owner), client_(std::move(client)), body_(std::move(body)), done_(std::move(done)) {
    pause_.setSingleShot(true);
    pause_.setTimerType(Qt::PreciseTimer);
    connect(&pause_, &QTimer::timeout, this, [this] {
        // Counted before sending, so that `received` picks the next delay if this attempt fails
        // too.
        ++retries_;
        perform();
    });
}

void ClaudeCall::perform() {
    // The call can be destroyed with its owner while the transport is still busy; a late response
    // then finds a null pointer and is dropped.
    QPointer<ClaudeCall> self(this);
    abort_ = client_.transport(client_.request(), body_, [self](ClaudeClient::Response response) {
        if (self) self->received(response);
    });
}

void ClaudeCall::received(const ClaudeClient::Response& response) {
    abort_ = nullptr;
    ClaudeClient::Outcome outcome = ClaudeClient::interpret(response);
    using Kind = ClaudeClient::Failure::Kind;
    const bool worthRetrying =
        outcome.failure && (outcome.failure->kind == Kind::rateLimited || outcome.failure->kind == Kind::overloaded);
    // Each delay allows one more attempt: with delays of 1 and 4 seconds, up to three requests go
    // out, and the third failure is reported as it is.
    if (worthRetrying && retries_ < client_.retryDelays.size()) {
        const double delay = client_.retryDelays[retries_];
        // A negative, infinite or NaN delay becomes 0, and the cap of one day keeps the
        // milliseconds, at most 86,400,000, within an `int`. A delay of 2.5 gives 2500.
        const double seconds = std::isfinite(delay) && delay > 0 ? delay : 0;
        pause_.start(int(std::llround(std::min(seconds, 86'400.0) * 1000)));
        return;
    }
    finish(std::move(outcome));
}

// Works both during a request and during the pause between two. The callback runs before this
// returns, with `cancelled` set.
void ClaudeCall::cancel() {
    if (finished_) return;
    pause_.stop();
    if (abort_) std::exchange(abort_, nullptr)();
    ClaudeClient::Outcome outcome;
    outcome.cancelled = true;
    finish(std::move(outcome));
}

void ClaudeCall::finish(ClaudeClient::Outcome outcome) {
    if (finished_) return;
    // Set before the callback runs, so a callback that calls `cancel` changes nothing.
    finished_ = true;
    pause_.stop();
    deleteLater();
    // The callback is moved into a local and no member is touched after it, so it may even destroy
    // the owner, and this call along with it.
    if (auto done = std::exchange(done_, nullptr)) done(std::move(outcome));
}

} // namespace zelvane
