#include "KavdorServerCL.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>

#include <sodium.h>

#include "KelLogCL.h"
#include "NetMsgWriterCL.h"
#include "Win32/Text.h"

namespace
{
// Ignored requests a connection may make in a burst, and how fast that allowance comes back.
constexpr double kComplaintBurst = 20;
constexpr double kComplaintsPerSecond = 0.2;
// Of a connection's ignored requests, only this many are logged.
constexpr int kComplaintsLogged = 5;

// Login answers.
constexpr int kLoginOk = 0;
constexpr int kLoginRefused = 1;
constexpr int kLoginWrongPassword = 2;
constexpr int kLoginUnavailable = 3;

// The sit-down answers.
constexpr int kSitOk = 0;
constexpr int kSitTaken = 1;
constexpr int kSitNoTable = 2;
constexpr int kSitAlreadyAtATable = 3;

NetServerLimits LimitsOf(const KavdorServerOptions& options)
{
    NetServerLimits limits;
    limits.maxConnections = static_cast<size_t>(std::max(1, options.maxConnections));
    limits.messagesPerSecond = options.messagesPerSecond;
    limits.messageBurst = options.messageBurst;
    return limits;
}

// Control bytes in a log line (a newline in a nickname or a chat line) would let a player
// forge lines of his own; they are written as \xNN.
std::string EscapeControlBytes(const std::string& line)
{
    std::string out;
    out.reserve(line.size());
    for (unsigned char c : line)
    {
        if (c < 0x20 || c == 0x7F)
        {
            char escaped[8];
            snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            out += escaped;
        }
        else
        {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool HasControlBytes(const std::string& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c)
                       {
                           auto byte = static_cast<unsigned char>(c);
                           return byte < 0x20 || byte == 0x7F;
                       });
}
} // namespace

KavdorServerCL::KavdorServerCL(const KavdorServerOptions& options)
    : m_options(options), m_net(*this, LimitsOf(options))
{
    KavdorTableOptions tableOptions;
    tableOptions.turnSeconds = options.turnSeconds;
    tableOptions.graceMs = options.graceMs;
    tableOptions.botDelayMs = options.botDelayMs;
    tableOptions.verbose = options.verbose;
    tableOptions.passwordPromptMs = options.passwordPromptMs;
    tableOptions.botLevel = options.botLevel;
    tableOptions.thinker = &m_thinker;
    KavdorTableListenerCL& listener = *this;
    for (int id = 1; id <= std::max(1, options.tables); ++id)
        m_tables.push_back(std::make_unique<KavdorTableCL>(id, tableOptions, listener));
}

KavdorServerCL::~KavdorServerCL()
{
    Stop();
}

bool KavdorServerCL::Start()
{
    auto store = std::make_unique<PlayerStoreCL>();
    if (m_options.passwordOps != 0 && m_options.passwordMemory != 0)
        store->SetPasswordCost(m_options.passwordOps, m_options.passwordMemory);
    if (!store->Open(m_options.database))
    {
        m_lastError = "player records: " + store->LastError();
        return false;
    }
    if (!m_net.Listen(m_options.address, m_options.port))
    {
        m_lastError = "listen: " + m_net.LastError();
        return false;
    }
    // Servers sharing one database tell themselves apart by this in the presence marks; the
    // random part keeps a restarted server from taking the marks of its earlier run for its own.
    unsigned char random[6];
    randombytes_buf(random, sizeof random);
    char suffix[2 * sizeof random + 1];
    sodium_bin2hex(suffix, sizeof suffix, random, sizeof random);
    m_serverName = m_options.address + ":" + std::to_string(m_net.Port()) + "/" + suffix;
    m_worker = std::make_unique<PlayerStoreWorkerCL>(
        std::move(store), [this] { m_net.Wake(); }, m_serverName);
    m_nextRenew = Now() + PlayerStoreWorkerCL::kPresenceStaleSeconds * 1000 / 3;
    Log("listening on " + m_options.address + ":" + std::to_string(m_net.Port()) + ", records in " +
        Redacted(m_options.database));
    return true;
}

void KavdorServerCL::Stop()
{
    m_net.Stop();
    HandleDisconnects();
    if (m_worker)
    {
        m_worker->Stop(m_options.stopGraceMs);
        // What the worker finished meanwhile is logged; no table is told any more.
        for (const PlayerStoreWorkerCL::Outcome& outcome : m_worker->Collect())
            if (outcome.kind == PlayerStoreWorkerCL::Outcome::NOTE)
                Log(outcome.note);
        m_worker.reset();
    }
}

int64_t KavdorServerCL::Now() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void KavdorServerCL::RunOnce(int maxWaitMs)
{
    int64_t now = Now();
    int64_t next = INT64_MAX;
    for (auto& table : m_tables)
        next = std::min(next, table->NextDeadline());
    for (const auto& [connection, session] : m_sessions)
        if (session.playerId == 0 && !session.loginPending)
            next = std::min(next, session.connectedAt + m_options.loginTimeoutMs);
    if (!m_savedWithoutStore.empty())
        next = now;
    int wait = maxWaitMs;
    if (next != INT64_MAX)
        wait = static_cast<int>(std::clamp<int64_t>(next - now, 0, maxWaitMs));
    m_net.Poll(wait);
    HandleDisconnects();
    CollectStoreOutcomes();
    HandleDisconnects();
    now = Now();
    for (auto& table : m_tables)
        table->Tick(now);
    HandleDisconnects();
    CloseSilentConnections(now);
    HandleDisconnects();
    RenewPresence(now);
}

void KavdorServerCL::RenewPresence(int64_t now)
{
    if (m_worker == nullptr || now < m_nextRenew)
        return;
    m_worker->PostRenew();
    m_nextRenew = now + PlayerStoreWorkerCL::kPresenceStaleSeconds * 1000 / 3;
}

std::string KavdorServerCL::Redacted(const std::string& target)
{
    std::string text = target;
    // postgresql://user:password@host/...
    const size_t scheme = text.find("://");
    if (scheme != std::string::npos)
    {
        const size_t at = text.find('@', scheme + 3);
        const size_t colon = text.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            text.replace(colon + 1, at - colon - 1, "***");
    }
    // ...?password=secret&...
    for (size_t key = text.find("password="); key != std::string::npos; key = text.find("password=", key + 1))
    {
        const size_t value = key + 9;
        const size_t end = text.find('&', value);
        text.replace(value, (end == std::string::npos ? text.size() : end) - value, "***");
    }
    return text;
}

void KavdorServerCL::Run(const std::atomic<bool>& stop)
{
    while (!stop.load())
        RunOnce(100);
}

KavdorTableCL* KavdorServerCL::GetTable(int id)
{
    return id >= 1 && id <= static_cast<int>(m_tables.size()) ? m_tables[id - 1].get() : nullptr;
}

// Who sits where is known to the tables alone; asking them cannot disagree with them.
KavdorTableCL* KavdorServerCL::TableOf(int playerId)
{
    for (auto& table : m_tables)
        if (table->HasPlayer(playerId))
            return table.get();
    return nullptr;
}

void KavdorServerCL::Log(const std::string& line)
{
    if (!m_options.verbose)
        return;
    std::string safe = EscapeControlBytes(line);
    KelLogPrintf("%s", safe.c_str());
    fprintf(stderr, "%s\n", GbkToUtf8(safe).c_str());
}

void KavdorServerCL::Drop(int connection, const std::string& reason)
{
    m_net.Close(connection, reason);
}

// A record stays in memory while its player is online or a table holds him, and while a hand of
// his waits to be saved (the table holds him then); after that the database has it all.
void KavdorServerCL::ForgetIfIdle(int playerId)
{
    if (m_online.count(playerId) != 0)
        return;
    for (auto& table : m_tables)
        if (table->Holds(playerId))
            return;
    if (m_records.erase(playerId) != 0 && m_worker != nullptr)
        m_worker->PostRelease(playerId);
}

// ---------------------------------------------------------------------------------------------
// Connections

void KavdorServerCL::OnConnect(int connection)
{
    Session session;
    session.connectedAt = Now();
    session.complaintTokens = kComplaintBurst;
    session.complaintTime = session.connectedAt;
    m_sessions[connection] = session;
}

void KavdorServerCL::OnDisconnect(int connection, const std::string& reason)
{
    auto session = m_sessions.find(connection);
    if (session == m_sessions.end())
        return;
    int playerId = session->second.playerId;
    m_sessions.erase(session);
    if (playerId == 0)
        return;
    auto online = m_online.find(playerId);
    if (online == m_online.end() || online->second != connection)
        return; // already taken over by a newer connection
    m_online.erase(online);
    Log("player " + std::to_string(playerId) + " disconnected: " + reason);
    // A connection can fail while a table is sending (in the middle of a table operation):
    // the table hears of it once that operation is over.
    m_disconnected.push_back(playerId);
}

void KavdorServerCL::OnTransportNote(const std::string& line)
{
    Log(line);
}

void KavdorServerCL::HandleDisconnects()
{
    while (!m_disconnected.empty())
    {
        int playerId = m_disconnected.front();
        m_disconnected.erase(m_disconnected.begin());
        if (m_online.count(playerId) != 0)
            continue; // logged in again meanwhile
        if (KavdorTableCL* table = TableOf(playerId))
            table->Disconnect(playerId, Now());
        m_maybeIdle.push_back(playerId);
    }
    std::vector<int> maybeIdle;
    maybeIdle.swap(m_maybeIdle);
    for (int playerId : maybeIdle)
        ForgetIfIdle(playerId);
}

void KavdorServerCL::CloseSilentConnections(int64_t now)
{
    std::vector<int> silent;
    for (const auto& [connection, session] : m_sessions)
        if (session.playerId == 0 && !session.loginPending &&
            now - session.connectedAt >= m_options.loginTimeoutMs)
            silent.push_back(connection);
    for (int connection : silent)
        Drop(connection, "no login within " + std::to_string(m_options.loginTimeoutMs / 1000) + " s");
}

// An ignored request costs the connection one of its allowance; with none left it is closed.
void KavdorServerCL::Complain(int connection, const std::string& what)
{
    auto found = m_sessions.find(connection);
    if (found == m_sessions.end())
        return;
    Session& session = found->second;
    int64_t now = Now();
    session.complaintTokens =
        std::min(kComplaintBurst,
                 session.complaintTokens + (now - session.complaintTime) * kComplaintsPerSecond / 1000.0);
    session.complaintTime = now;
    if (session.complaintsLogged < kComplaintsLogged)
    {
        ++session.complaintsLogged;
        Log("connection " + std::to_string(connection) + ": " + what +
            (session.complaintsLogged == kComplaintsLogged ? " (further ones are not logged)" : ""));
    }
    session.complaintTokens -= 1;
    if (session.complaintTokens < 0)
        Drop(connection, "too many ignored requests");
}

void KavdorServerCL::OnMessage(int connection, const uint8_t* message, size_t size)
{
    uint16_t category = 0, type = 0;
    if (!NetMsgReaderCL::ReadHeader(message, size, category, type))
    {
        Drop(connection, "message shorter than its header");
        return;
    }
    Session& session = m_sessions[connection];
    if (session.loginPending)
    {
        if (session.held.size() >= kMaxHeldMessages || session.heldBytes + size > kMaxHeldBytes)
        {
            Drop(connection, "too much sent while logging in");
            return;
        }
        session.held.emplace_back(message, message + size);
        session.heldBytes += size;
        return;
    }
    NetMsgReaderCL payload(message + 4, static_cast<int>(size - 4));
    int playerId = session.playerId;
    try
    {
        if (category == NET_CATEGORY_LOBBY)
        {
            OnLobby(connection, type, payload);
            return;
        }
        if (category != NET_CATEGORY_ROOM && category != NET_CATEGORY_GAME)
        {
            Complain(connection, "unknown category " + std::to_string(category));
            return;
        }
        KavdorTableCL* table = playerId != 0 ? TableOf(playerId) : nullptr;
        if (table == nullptr)
        {
            Complain(connection, "table message " + std::to_string(type) + " without a table");
            return;
        }
        bool taken = category == NET_CATEGORY_ROOM ? table->OnRoomRequest(playerId, type, payload, Now())
                                                   : table->OnGameRequest(playerId, type, payload, Now());
        if (!taken)
            Complain(connection,
                     "request " + std::to_string(category) + "/" + std::to_string(type) + " not taken");
    }
    catch (const NetMsgErrorCL& error)
    {
        Drop(connection, "malformed message " + std::to_string(category) + "/" + std::to_string(type) + ": " +
                             error.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Lobby

void KavdorServerCL::OnLobby(int connection, uint16_t type, NetMsgReaderCL& payload)
{
    int playerId = m_sessions[connection].playerId;
    if (type == LOBBY_LOGIN)
    {
        Login(connection, payload);
        return;
    }
    if (playerId == 0)
    {
        m_net.Send(connection, NetMsgWriterCL(NET_CATEGORY_LOBBY, LOBBY_ERROR).Bytes("log in first").Data());
        Complain(connection, "lobby request " + std::to_string(type) + " before logging in");
        return;
    }
    switch (type)
    {
    case LOBBY_LIST_TABLES:
        SendTableList(connection);
        return;
    case LOBBY_SIT:
        Sit(connection, payload);
        return;
    case LOBBY_LEAVE_TABLE:
        if (KavdorTableCL* table = TableOf(playerId))
            table->Leave(playerId, Now());
        return;
    case LOBBY_ADD_BOTS:
        AddBots(connection);
        return;
    default:
        Complain(connection, "unknown lobby request " + std::to_string(type));
        return;
    }
}

void KavdorServerCL::AnswerLogin(int connection, int result, const PlayerRecord* record,
                                 const std::string& reason)
{
    NetMsgWriterCL answer(NET_CATEGORY_LOBBY, LOBBY_LOGIN_RESULT);
    answer.I32(result).I32(record != nullptr ? record->id : 0);
    answer.PlayerInfo(record != nullptr ? KavdorTableCL::InfoOf(*record) : NetPlayerInfo());
    answer.Bytes(reason.size() > 255 ? reason.substr(0, 255) : reason);
    m_net.Send(connection, answer.Data());
}

// The cheap checks happen here; the password is checked on the records' thread, and the answer
// follows in FinishLogin.
void KavdorServerCL::Login(int connection, NetMsgReaderCL& payload)
{
    std::string nickname = payload.ReadBytes();
    int sex = payload.ReadU8();
    std::string password = payload.ReadBytes();
    // The mode byte came later; a client that does not send it logs in or creates as before.
    const int mode = payload.IsEmpty() ? 0 : payload.ReadU8();
    Session& session = m_sessions[connection];
    std::string refusal;
    if (session.playerId != 0)
        refusal = "already logged in";
    else if (session.loginPending)
        refusal = "a login is already under way";
    else if (nickname.empty() || HasControlBytes(nickname))
        refusal = "a nickname must not be empty or hold control characters";
    else if (password.empty())
        refusal = "a password is needed";
    else if (mode > static_cast<int>(LoginMode::Create))
        refusal = "unknown login mode " + std::to_string(mode);
    if (!refusal.empty())
    {
        AnswerLogin(connection, kLoginRefused, nullptr, refusal);
        Complain(connection, "login refused: " + refusal);
        return;
    }
    session.loginPending = true;
    const bool trusted = !m_options.localToken.empty() && password.size() == m_options.localToken.size() &&
                         sodium_memcmp(password.data(), m_options.localToken.data(), password.size()) == 0;
    m_worker->PostLogin(connection, nickname, password, sex == 1 ? 1 : 0, static_cast<LoginMode>(mode),
                        trusted);
}

// Handles what a connection sent while its login was checked, until all is done or another
// login is under way again.
void KavdorServerCL::ReplayHeld(int connection)
{
    auto found = m_sessions.find(connection);
    if (found == m_sessions.end())
        return;
    std::vector<std::vector<uint8_t>> held;
    held.swap(found->second.held);
    found->second.heldBytes = 0;
    for (size_t i = 0; i < held.size(); ++i)
    {
        found = m_sessions.find(connection);
        if (found == m_sessions.end())
            return; // closed by one of them
        if (found->second.loginPending)
        {
            for (size_t rest = i; rest < held.size(); ++rest)
            {
                found->second.heldBytes += held[rest].size();
                found->second.held.push_back(std::move(held[rest]));
            }
            return;
        }
        OnMessage(connection, held[i].data(), held[i].size());
    }
}

void KavdorServerCL::FinishLogin(const PlayerStoreWorkerCL::Outcome& outcome)
{
    FinishLoginAnswer(outcome);
    ReplayHeld(outcome.connection);
}

void KavdorServerCL::FinishLoginAnswer(const PlayerStoreWorkerCL::Outcome& outcome)
{
    int connection = outcome.connection;
    auto found = m_sessions.find(connection);
    if (found == m_sessions.end())
        return; // gone while the password was checked
    Session& session = found->second;
    session.loginPending = false;
    switch (outcome.result)
    {
    case LoginResult::Ok:
    case LoginResult::Created:
        break;
    case LoginResult::WrongPassword:
        AnswerLogin(connection, kLoginWrongPassword, nullptr, "wrong password");
        Log("connection " + std::to_string(connection) + ": wrong password");
        if (++session.wrongLogins >= kMaxWrongLogins)
            Drop(connection, "too many wrong passwords");
        return;
    case LoginResult::Refused:
        AnswerLogin(connection, kLoginRefused, nullptr, outcome.note);
        Log("connection " + std::to_string(connection) + ": login refused: " + outcome.note);
        return;
    case LoginResult::Error:
        AnswerLogin(connection, kLoginUnavailable, nullptr,
                    "the player records cannot be read now; try again");
        Log("connection " + std::to_string(connection) + ": login failed: " + outcome.note);
        return;
    }

    int playerId = outcome.record.id;
    // A player who logs in again takes over from his older connection.
    auto online = m_online.find(playerId);
    if (online != m_online.end() && online->second != connection)
    {
        int older = online->second;
        m_sessions[older].playerId = 0;
        online->second = connection;
        Drop(older, "logged in again elsewhere");
    }
    session.playerId = playerId;
    m_online[playerId] = connection;
    // The copy in memory, when there is one, already holds every saved change; the one just
    // read cannot be newer, because saves and logins are done in the order they were posted.
    const PlayerRecord& record = m_records.emplace(playerId, outcome.record).first->second;
    AnswerLogin(connection, kLoginOk, &record, "");
    Log("player " + std::to_string(playerId) + " (" + record.nickname + ") logged in" +
        (outcome.result == LoginResult::Created ? " for the first time" : ""));

    KavdorTableCL* table = TableOf(playerId);
    if (table != nullptr && table->IsWatcher(playerId))
    {
        // A watcher's place belonged to the connection that was shown the table; the new one
        // watches again when it asks to.
        table->Disconnect(playerId, Now());
        table = nullptr;
    }
    if (table != nullptr)
    {
        // Back at the seat he left: the table shows it again at his next enter-game request.
        table->Reconnect(playerId);
        m_net.Send(connection, NetMsgWriterCL(NET_CATEGORY_LOBBY, LOBBY_SIT_RESULT)
                                   .I32(kSitOk)
                                   .I32(table->GetId())
                                   .I32(table->SeatOf(playerId))
                                   .Data());
    }
}

void KavdorServerCL::SendTableList(int connection)
{
    NetMsgWriterCL list(NET_CATEGORY_LOBBY, LOBBY_TABLE_LIST);
    list.U8(static_cast<uint8_t>(std::min<size_t>(m_tables.size(), 255)));
    for (size_t i = 0; i < m_tables.size() && i < 255; ++i)
    {
        KavdorTableCL& table = *m_tables[i];
        uint8_t flags = static_cast<uint8_t>((table.HasPassword() ? 1 : 0) |
                                             (table.GetPhase() != KavdorTableCL::WAITING ? 2 : 0) |
                                             (table.BotLevel() == KavdorBotLevel::HARD ? 4 : 0));
        list.I32(table.GetId()).U8(flags);
        for (int seat = 0; seat < KavdorTableCL::kSeats; ++seat)
            list.I32(table.PlayerAt(seat));
    }
    m_net.Send(connection, list.Data());
}

void KavdorServerCL::Sit(int connection, NetMsgReaderCL& payload)
{
    int tableId = payload.ReadI32();
    int seat = payload.ReadI32();
    bool watch = payload.ReadU8() != 0;
    // The level byte came later; without it the table keeps the level it has.
    const int level = payload.IsEmpty() ? 0 : payload.ReadU8();
    int playerId = m_sessions[connection].playerId;
    KavdorTableCL* table = GetTable(tableId);
    int result = kSitOk;
    if (table == nullptr)
        result = kSitNoTable;
    else if (TableOf(playerId) != nullptr)
        result = kSitAlreadyAtATable;
    else if (watch)
        result = table->Watch(playerId, seat) ? kSitOk : kSitTaken;
    else
    {
        // The first player at an empty table chooses how its bots play, as he sets its password.
        if (level == 1 || level == 2)
            table->ChooseBotLevel(level == 2 ? KavdorBotLevel::HARD : KavdorBotLevel::EASY);
        seat = table->Sit(playerId, seat, Now());
        result = seat >= 0 ? kSitOk : kSitTaken;
    }
    m_net.Send(
        connection,
        NetMsgWriterCL(NET_CATEGORY_LOBBY, LOBBY_SIT_RESULT).I32(result).I32(tableId).I32(seat).Data());
    if (result == kSitOk && !watch && m_options.bots)
        table->AddBots(Now());
}

void KavdorServerCL::AddBots(int connection)
{
    int playerId = m_sessions[connection].playerId;
    KavdorTableCL* table = TableOf(playerId);
    if (table == nullptr || !table->MayAddBots(playerId))
    {
        m_net.Send(connection, NetMsgWriterCL(NET_CATEGORY_LOBBY, LOBBY_ERROR)
                                   .Bytes("only a player seated at the table may add bots")
                                   .Data());
        Complain(connection, "bots asked for by a player who does not sit at the table");
        return;
    }
    table->AddBots(Now());
}

// ---------------------------------------------------------------------------------------------
// Records

void KavdorServerCL::CollectStoreOutcomes()
{
    if (m_worker)
    {
        for (const PlayerStoreWorkerCL::Outcome& outcome : m_worker->Collect())
        {
            switch (outcome.kind)
            {
            case PlayerStoreWorkerCL::Outcome::LOGIN:
                FinishLogin(outcome);
                break;
            case PlayerStoreWorkerCL::Outcome::SAVED:
                FinishSavedHand(outcome.table, outcome.changes);
                break;
            case PlayerStoreWorkerCL::Outcome::NOTE:
                Log(outcome.note);
                break;
            }
        }
    }
    std::vector<int> tables;
    tables.swap(m_savedWithoutStore);
    for (int tableId : tables)
        FinishSavedHand(tableId, {});
}

// The changes of a hand are in the database: the copies in memory take them, and only now do
// the players see the result.
void KavdorServerCL::FinishSavedHand(int tableId, const std::vector<PlayerChange>& changes)
{
    for (const PlayerChange& change : changes)
    {
        auto record = m_records.find(change.id);
        if (record != m_records.end())
            PlayerStoreCL::ApplyTo(change, record->second);
    }
    if (KavdorTableCL* table = GetTable(tableId))
        table->HandSaved(Now());
    for (const PlayerChange& change : changes)
        m_maybeIdle.push_back(change.id);
}

// ---------------------------------------------------------------------------------------------
// Table events

void KavdorServerCL::SendToPlayer(int playerId, const std::vector<uint8_t>& message)
{
    auto online = m_online.find(playerId);
    if (online != m_online.end())
        m_net.Send(online->second, message);
}

const PlayerRecord* KavdorServerCL::FindRecord(int playerId)
{
    auto found = m_records.find(playerId);
    return found == m_records.end() ? nullptr : &found->second;
}

void KavdorServerCL::OnHandEnded(KavdorTableCL& table, const std::vector<PlayerChange>& changes)
{
    if (changes.empty() || !m_worker)
        m_savedWithoutStore.push_back(table.GetId());
    else
        m_worker->PostSave(table.GetId(), changes);
}

void KavdorServerCL::OnPlayerLeftTable(KavdorTableCL&, int playerId)
{
    // The table may still hold him (his seat plays on to the end of the hand); ForgetIfIdle
    // asks, once the table's operation is over. It is asked again when his last hand is saved.
    m_maybeIdle.push_back(playerId);
}

void KavdorServerCL::OnWrongPassword(KavdorTableCL&, int playerId)
{
    auto online = m_online.find(playerId);
    if (online == m_online.end())
        return;
    Session& session = m_sessions[online->second];
    if (++session.wrongTablePasswords >= kMaxWrongTablePasswords)
        Drop(online->second, "too many wrong table passwords");
}
