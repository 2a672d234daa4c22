// A session manager for the integration tests, speaking XSMP over ICE as a desktop's session manager
// does, for one client. It prints "address <ids>" (the value for the client's SESSION_MANAGER) and
// reads commands on stdin:
//   save  asks the client to save as the session ends (shutdown, no interaction); "saved <1|0>" follows
//   die   tells the client to end
// and ends when stdin closes. It prints "registered" when the client has joined, "restart hint <n>"
// when the client sets its restart style (0 if running, 1 anyway, 2 immediately, 3 never) and "gone"
// when its connection closed.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

SmsConn client = nullptr;
std::vector<IceConn> connections;

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

Status registerClient(SmsConn conn, SmPointer, char* previousID)
{
    std::free(previousID);
    // The reply keeps a copy of the id: the generated one is still ours to free.
    char* id = SmsGenerateClientID(conn);
    SmsRegisterClientReply(conn, id);
    std::free(id);
    say("registered");
    return 1;
}

void interactRequest(SmsConn conn, SmPointer, int)
{
    SmsInteract(conn);
}

void interactDone(SmsConn, SmPointer, Bool) {}

void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void saveYourselfPhase2Request(SmsConn conn, SmPointer)
{
    SmsSaveYourselfPhase2(conn);
}

void saveYourselfDone(SmsConn, SmPointer, Bool success)
{
    say(success ? "saved 1" : "saved 0");
}

void closeConnection(SmsConn conn, SmPointer, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    if (conn == client)
        client = nullptr;
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    std::erase(connections, ice);
    say("gone");
}

void setProperties(SmsConn, SmPointer, int count, SmProp** properties)
{
    for (int i = 0; i < count; ++i) {
        // Whether the client asks to be started again with the next session, as a desktop's manager
        // reads it when it saves the session.
        const SmProp* property = properties[i];
        if (std::strcmp(property->name, SmRestartStyleHint) == 0 && property->num_vals == 1
            && property->vals[0].length >= 1) {
            const std::string line
                = "restart hint " + std::to_string(int(*static_cast<const unsigned char*>(property->vals[0].value)));
            say(line.c_str());
        }
        SmFreeProperty(properties[i]);
    }
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn conn, SmPointer)
{
    SmsReturnProperties(conn, 0, nullptr);
}

Status newClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**)
{
    client = conn;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
        | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
        | SmsGetPropertiesProcMask;
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    return 1;
}

// The test's scratch session: any local client may join.
Bool anyHost(char*)
{
    return True;
}

void command(const std::string& line)
{
    if (!client)
        return;
    if (line == "save")
        SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleNone, False);
    else if (line == "die")
        SmsDie(client);
}

} // namespace

int main()
{
    char error[256] = {};
    if (!SmsInitialize("gloamer-tests", "1.0", newClient, nullptr, anyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i)
        IceSetHostBasedAuthProc(listeners[i], anyHost);
    char* ids = IceComposeNetworkIdList(count, listeners);
    std::printf("address %s\n", ids);
    std::fflush(stdout);
    std::free(ids);

    std::string pending;
    for (;;) {
        std::vector<pollfd> fds{{STDIN_FILENO, POLLIN, 0}};
        for (int i = 0; i < count; ++i)
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        for (IceConn ice : connections)
            fds.push_back({IceConnectionNumber(ice), POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents) {
            char buffer[256];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            // The test is done: the listeners go, and with them their sockets.
            if (n <= 0) {
                IceFreeListenObjs(count, listeners);
                return 0;
            }
            pending.append(buffer, std::size_t(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                command(pending.substr(0, end));
        }
        for (int i = 0; i < count; ++i)
            if (fds[1 + i].revents) {
                IceAcceptStatus status;
                if (IceConn ice = IceAcceptConnection(listeners[i], &status))
                    connections.push_back(ice);
            }
        const std::vector<IceConn> open = connections;
        for (std::size_t i = 0; i < open.size(); ++i)
            if (fds[1 + count + i].revents
                && IceProcessMessages(open[i], nullptr, nullptr) == IceProcessMessagesIOError) {
                IceSetShutdownNegotiation(open[i], False);
                IceCloseConnection(open[i]);
                std::erase(connections, open[i]);
            }
    }
}
