/*
 * Starts an outside program with its standard input and output wired to two pipes, feeds it the
 * given input and collects its output and error together, all under one deadline, then reaps it.
 * Each pipe end is held by an Fd, so a throw closes whatever is open. One non-blocking poll loop
 * drives both writing and reading, so a child that fills its output pipe before reading all its
 * input cannot stall the exchange. Past the deadline the child's whole process group is killed.
 */
#include "reports/programa_externo.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace ondaria {

namespace {

// Owns one descriptor, -1 meaning none; fecha resets fd after closing, so calling it again or from
// the destructor closes nothing twice.
struct Fd {
    int fd = -1;
    ~Fd() { fecha(); }
    void fecha() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Writes to a pipe whose reader may have gone: the broken pipe is an error of this call, never
// a signal that ends the server. SIGPIPE is blocked on this thread while writing, and one raised
// here is taken off the thread's pending signals.
ssize_t escreve_sem_sigpipe(int fd, const char* dados, size_t n) {
    sigset_t pipe_set, antes;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t pendentes;
    // A SIGPIPE already pending before this write may belong to someone else, so in that case
    // nothing is taken off afterwards.
    sigpending(&pendentes);
    const bool ja_pendente = sigismember(&pendentes, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set, &antes);
    const ssize_t r = ::write(fd, dados, n);
    const int erro = errno;
    // sigtimedwait with a zero timeout takes the pending SIGPIPE off without waiting; it is
    // retried only when interrupted, and with nothing pending it fails at once and the loop ends.
    if (r < 0 && erro == EPIPE && !ja_pendente) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    // The old mask is restored only after the signal is consumed; restoring it first would deliver
    // the SIGPIPE.
    pthread_sigmask(SIG_SETMASK, &antes, nullptr);
    // errno from the write is put back, since sigtimedwait may have changed it; the caller tests
    // it for EAGAIN and EINTR.
    errno = erro;
    return r;
}

}  // namespace

ResultadoPrograma ExecutaPrograma(const std::string& programa, const std::vector<std::string>& argumentos,
                                  const OpcoesPrograma& opcoes) {
    int entrada[2], saida[2];
    // O_CLOEXEC keeps these ends out of any program spawned later; the dup2 actions below give the
    // child copies on 0, 1 and 2, which dup2 leaves without the flag.
    if (::pipe2(entrada, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    Fd ent_le{entrada[0]}, ent_escreve{entrada[1]};
    if (::pipe2(saida, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    Fd sai_le{saida[0]}, sai_escreve{saida[1]};

    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, ent_le.fd, 0);
    posix_spawn_file_actions_adddup2(&acoes, sai_escreve.fd, 1);
    // Standard error shares the output pipe, so both streams arrive interleaved in res.saida.
    posix_spawn_file_actions_adddup2(&acoes, sai_escreve.fd, 2);
    if (!opcoes.pasta.empty()) posix_spawn_file_actions_addchdir_np(&acoes, opcoes.pasta.c_str());

    // The child starts with no blocked signals, default dispositions, and a process group of its
    // own (so that a time-out kills whatever it started too).
    posix_spawnattr_t atributos;
    posix_spawnattr_init(&atributos);
    sigset_t vazio, todos;
    sigemptyset(&vazio);
    sigfillset(&todos);
    posix_spawnattr_setsigmask(&atributos, &vazio);
    posix_spawnattr_setsigdefault(&atributos, &todos);
    // Group 0 makes the child's own pid its group id, which is what kill(-pid) relies on below.
    posix_spawnattr_setpgroup(&atributos, 0);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(programa.c_str()));
    for (const std::string& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // static char arrays because envp needs non-const char*; the program receives only these two
    // variables.
    static char env_path[] = "PATH=/usr/local/bin:/usr/bin:/bin";
    static char env_lc[] = "LC_ALL=C.UTF-8";
    char* envp[] = {env_path, env_lc, nullptr};

    pid_t pid = 0;
    // A name without '/' goes through posix_spawnp's search; anything containing '/' is run as the
    // path given.
    const int r = programa.find('/') == std::string::npos
                      ? ::posix_spawnp(&pid, programa.c_str(), &acoes, &atributos, argv.data(), envp)
                      : ::posix_spawn(&pid, programa.c_str(), &acoes, &atributos, argv.data(), envp);
    posix_spawn_file_actions_destroy(&acoes);
    posix_spawnattr_destroy(&atributos);
    // posix_spawn returns its error number instead of setting errno, hence strerror(r).
    if (r != 0) throw std::runtime_error("não foi possível executar " + programa + ": " + std::strerror(r));
    // The parent must close its copies of the child's ends: with sai_escreve open here the read
    // side would never see end of file.
    ent_le.fecha();
    sai_escreve.fecha();

    ResultadoPrograma res;
    const auto prazo = std::chrono::steady_clock::now() + opcoes.limite;
    // Remaining time in milliseconds, clamped to 0..1000 so poll wakes at least once a second; 250
    // ms left gives 250, 60 s left gives 1000.
    auto resta_ms = [&] {
        const auto d =
            std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now()).count();
        return d < 0 ? 0 : static_cast<int>(std::min<long long>(d, 1000));
    };
    size_t escrito = 0;
    // With no input, standard input is closed at once so the child reads end of file immediately.
    if (opcoes.entrada.empty()) ent_escreve.fecha();
    if (ent_escreve.fd >= 0) ::fcntl(ent_escreve.fd, F_SETFL, O_NONBLOCK);
    ::fcntl(sai_le.fd, F_SETFL, O_NONBLOCK);
    char buf[8192];
    while (sai_le.fd >= 0) {
        if (std::chrono::steady_clock::now() >= prazo) {
            res.tempo_esgotado = true;
            break;
        }
        pollfd fds[2];
        int n = 0;
        fds[n++] = {sai_le.fd, POLLIN, 0};
        if (ent_escreve.fd >= 0) fds[n++] = {ent_escreve.fd, POLLOUT, 0};
        const int p = ::poll(fds, static_cast<nfds_t>(n), resta_ms());
        if (p < 0 && errno != EINTR) break;
        if (p <= 0) continue;
        // POLLERR and POLLHUP are included so a child that closed its input makes the write fail
        // with EPIPE, which closes this end instead of polling it forever.
        if (n > 1 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t w =
                escreve_sem_sigpipe(ent_escreve.fd, opcoes.entrada.data() + escrito, opcoes.entrada.size() - escrito);
            if (w > 0) escrito += static_cast<size_t>(w);
            if (w < 0 && errno != EAGAIN && errno != EINTR) ent_escreve.fecha();  // it stopped reading
            // Closing after the last byte gives the child end of file on its input.
            if (escrito >= opcoes.entrada.size()) ent_escreve.fecha();
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            const ssize_t lido = ::read(sai_le.fd, buf, sizeof buf);
            if (lido > 0) {
                // Bytes still allowed under max_saida; the rest is read and dropped so the child
                // never blocks on a full pipe. With 1048576 allowed, 1048000 held and 8192 read,
                // 576 are kept.
                const size_t cabe = opcoes.max_saida > res.saida.size() ? opcoes.max_saida - res.saida.size() : 0;
                res.saida.append(buf, std::min(cabe, static_cast<size_t>(lido)));
            } else if (lido == 0 || (errno != EINTR && errno != EAGAIN)) {
                sai_le.fecha();
            }
        }
    }
    // Closes standard input if the loop ended early, so a child still reading gets end of file.
    ent_escreve.fecha();
    int estado = 0;
    // waitpid is polled every 5 ms instead of blocking, so the deadline still holds for a child
    // that closed its output but keeps running.
    while (true) {
        const pid_t w = ::waitpid(pid, &estado, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) break;
        // The group kill reaches what the child started; the blocking waitpid then reaps the
        // child, returning with terminou false.
        if (res.tempo_esgotado || std::chrono::steady_clock::now() >= prazo) {
            res.tempo_esgotado = true;
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
            }
            return res;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Only a normal exit sets terminou and status; a death by signal leaves them at false and -1.
    if (WIFEXITED(estado)) {
        res.terminou = true;
        res.status = WEXITSTATUS(estado);
    }
    return res;
}

}  // namespace ondaria
