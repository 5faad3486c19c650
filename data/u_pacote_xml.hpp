#pragma once
// Client datasets as XML data packets: the <DATAPACKET> files that desktop tools read and write
// (field list under METADATA/FIELDS, one ROW element per record with the values as attributes).

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/u_UniClientDataSet.hpp"

namespace ondaria {

/// A text that is no data packet (not XML, no DATAPACKET, a bad entity).
struct ErroPacoteXML : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The dataset as an XML data packet: its fields, and its visible rows unless so_estrutura.
/// A closed dataset gives its field definitions (when it has any) and no rows.
std::string PacoteXML(const TUniClientDataSet& ds, bool so_estrutura = false);
/// An XML data packet of string fields only (field name and width) and the rows given.
std::string PacoteXMLTextos(const std::vector<std::pair<std::string, int>>& campos,
                            const std::vector<std::vector<std::string>>& linhas);

/// What a data packet holds, read back: its field names and types as written, and each row's
/// values as text by field name (a missing attribute is a null value, absent from the map).
struct PacoteLido {
    struct Campo {
        std::string nome, tipo;
        int largura = 0;
    };
    std::vector<Campo> campos;
    std::vector<std::map<std::string, std::string>> linhas;
};
/// Reads an XML data packet; throws ErroPacoteXML when it is none.
PacoteLido LePacoteXML(const std::string& xml);

}  // namespace ondaria
