#pragma once
// The routes: registered before the server starts, read-only afterwards (so that the I/O threads
// read them without a lock).

#include <functional>
#include <string>
#include <vector>

#include "http/requisicao.hpp"

namespace ondaria {

/// Whether a route works on a session.
enum class UsoSessao {
    Nenhuma,  // no session
    Exige,    // the live session the request names (its page key and the browser cookie);
              // otherwise the invalid-session page
    Cria,     // a page load: a new session of its own (each tab has one)
};

using Manipulador = std::function<Resposta(Requisicao&)>;

struct Rota {
    std::string metodo;
    std::string caminho;  // for a prefix route, the prefix with its trailing slash
    bool prefixo = false;
    UsoSessao uso = UsoSessao::Nenhuma;
    /// An operations address (health, metrics): served on the operations listener when the
    /// server has one, and only there.
    bool operacao = false;
    Manipulador manipulador;
};

class Roteador {
public:
    /// Adds a route; InternalError once the routes are closed. A path ending in "/*" takes
    /// everything under it; exact paths win over such prefixes.
    void adiciona(std::string metodo, std::string caminho, UsoSessao uso, Manipulador manipulador,
                  bool operacao = false);
    /// No more routes from now on.
    void fecha() { m_fechado = true; }
    /// The route of a method and decoded path, with what follows a prefix in resto; a HEAD
    /// request takes the GET route. outro_metodo: the path has routes, for other methods only.
    const Rota* procura(const std::string& metodo, const std::string& caminho, std::string& resto,
                        bool& outro_metodo) const;

private:
    std::vector<Rota> m_rotas;
    bool m_fechado = false;
};

}  // namespace ondaria
