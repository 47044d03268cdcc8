// kavdor-server: the table server, or with --selfplay a run of bot-only hands for measuring.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KavdorSelfPlayCL.h"
#include "KavdorServerCL.h"

namespace
{
std::atomic<bool> g_stop{false};

void OnSignal(int)
{
    g_stop = true;
}

// Asked for, the text goes to standard output (to be read or paged); after a wrong option, to
// standard error beside the complaint.
void Usage(FILE* to)
{
    fprintf(to,
            "usage: kavdor-server [--address A] [--port P] [--db FILE|URI] [--tables N] [--bots]\n"
            "                     [--turn-seconds S] [--bot-delay MS] [--bot-level easy|hard]\n"
            "                     [--max-connections N]\n"
            "                     [--login-timeout S] [--quiet]\n"
            "       kavdor-server --selfplay N   (N hands by four bots in-process, then statistics)\n"
            "  --db: an SQLite file held by this server (default kavdor-players.db), or a\n"
            "        postgresql://user[:password]@host[:port]/database URI that several servers share\n"
            "  --bot-level: how the bots of a table play unless its first player chooses (default easy)\n");
}

// A whole decimal number within [low, high]; anything else ends the program with a message
// rather than running with a value nobody asked for.
long Number(const std::string& option, const char* text, long low, long high)
{
    errno = 0;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
    {
        fprintf(stderr, "kavdor-server: %s needs a whole number from %ld to %ld, not '%s'\n", option.c_str(),
                low, high, text);
        exit(2);
    }
    return value;
}

// N hands by four bots at one table without sockets or delays, with a progress line.
int SelfPlay(long hands)
{
    KavdorSelfPlayCL selfPlay;
    auto start = std::chrono::steady_clock::now();
    long step = std::max(1L, hands / 20);
    while (selfPlay.Hands() < hands)
    {
        selfPlay.Play(std::min(step, hands - selfPlay.Hands()));
        fprintf(stderr, "\rselfplay: %ld / %ld hands", selfPlay.Hands(), hands);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fprintf(stderr, "\n");
    printf("hands: %ld\nseconds: %.3f\nhands per second: %.0f\nlandlord win rate: %.1f%%\nplays per hand: "
           "%.1f\n",
           selfPlay.Hands(), seconds, selfPlay.Hands() / seconds,
           100.0 * selfPlay.LandlordWins() / selfPlay.Hands(),
           static_cast<double>(selfPlay.Plays()) / selfPlay.Hands());
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    KavdorServerOptions options;
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        auto value = [&]() -> const char*
        {
            if (i + 1 >= argc)
            {
                fprintf(stderr, "%s needs a value\n", arg.c_str());
                exit(2);
            }
            return argv[++i];
        };
        if (arg == "--address")
            options.address = value();
        else if (arg == "--port")
            options.port = static_cast<uint16_t>(Number(arg, value(), 0, 65535));
        else if (arg == "--db")
            options.database = value();
        else if (arg == "--tables")
            options.tables = static_cast<int>(Number(arg, value(), 1, 255));
        else if (arg == "--bots")
            options.bots = true;
        else if (arg == "--turn-seconds")
            options.turnSeconds = static_cast<int>(Number(arg, value(), 1, 3600));
        else if (arg == "--bot-level")
        {
            const std::string level = value();
            if (level != "easy" && level != "hard")
            {
                fprintf(stderr, "kavdor-server: --bot-level is easy or hard, not '%s'\n", level.c_str());
                return 2;
            }
            options.botLevel = level == "hard" ? KavdorBotLevel::HARD : KavdorBotLevel::EASY;
        }
        else if (arg == "--bot-delay")
            options.botDelayMs = static_cast<int>(Number(arg, value(), 0, 60000));
        else if (arg == "--max-connections")
            options.maxConnections = static_cast<int>(Number(arg, value(), 1, 1000000));
        else if (arg == "--login-timeout")
            options.loginTimeoutMs = static_cast<int>(Number(arg, value(), 1, 3600)) * 1000;
        else if (arg == "--quiet")
            options.verbose = false;
        else if (arg == "--selfplay")
            return SelfPlay(Number(arg, value(), 1, 1000000000));
        else
        {
            bool asked = arg == "--help" || arg == "-h";
            Usage(asked ? stdout : stderr);
            return asked ? 0 : 2;
        }
    }
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGPIPE, SIG_IGN);
    KavdorServerCL server(options);
    if (!server.Start())
    {
        fprintf(stderr, "kavdor-server: %s\n", server.LastError().c_str());
        return 1;
    }
    server.Run(g_stop);
    server.Stop();
    return 0;
}
