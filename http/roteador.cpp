#include "http/roteador.hpp"

#include "base/erros.hpp"

namespace ondaria {

void Roteador::adiciona(std::string metodo, std::string caminho, UsoSessao uso, Manipulador manipulador,
                        bool operacao) {
    if (m_fechado) throw InternalError("rota registrada com o servidor já iniciado: " + caminho);
    Rota r;
    r.metodo = std::move(metodo);
    r.prefixo = caminho.size() >= 2 && caminho.compare(caminho.size() - 2, 2, "/*") == 0;
    if (r.prefixo) caminho.pop_back();
    r.caminho = std::move(caminho);
    r.uso = uso;
    r.operacao = operacao;
    r.manipulador = std::move(manipulador);
    m_rotas.push_back(std::move(r));
}

const Rota* Roteador::procura(const std::string& metodo, const std::string& caminho, std::string& resto,
                              bool& outro_metodo) const {
    outro_metodo = false;
    // A HEAD request matches the GET routes.
    const std::string& como = metodo == "HEAD" ? std::string("GET") : metodo;
    const Rota* melhor = nullptr;
    for (const Rota& rota : m_rotas) {
        const bool casa =
            rota.prefixo ? caminho.compare(0, rota.caminho.size(), rota.caminho) == 0 : caminho == rota.caminho;
        if (!casa) continue;
        // The path matches but the method does not. The flag is set and the scan goes on, so a
        // later route with the right method still wins.
        if (rota.metodo != como) {
            outro_metodo = true;
            continue;
        }
        if (!rota.prefixo) {
            resto.clear();
            return &rota;
        }
        // For "/a/b/c", the prefix "/a/b/" beats "/a/", which leaves resto as "c".
        if (!melhor || rota.caminho.size() > melhor->caminho.size()) melhor = &rota;
    }
    if (melhor) resto = caminho.substr(melhor->caminho.size());
    return melhor;
}

}  // namespace ondaria
