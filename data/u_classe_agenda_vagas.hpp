#pragma once
// Schedule blocks offered for booking.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// AGENDA_VAGAS: schedule blocks; a free place is a block after today, of a vacancy type marked
/// for the internet, with fewer places taken than offered.
///
/// Variants of Get_SQL:
///   0, 9  blocks with unit, professional, speciality and vacancy-type names (base)
///   1     empty set for inserting
///   2     one block by its six key columns
///   3     specialities with free places
///   4     units with free places in a speciality (:CD_ESPEC)
///   5     professionals with free places (:CD_ESPEC, :CD_UNIDADE)
///   6     free blocks of a professional (:CD_ESPEC, :CD_UNIDADE, :CD_MEDICO)
///   7     places of the block covering a time (:CD_UNIDADE, :CD_MEDICO, :CD_ESPEC, :CD_TIPO_VAGA,
///         :DATA, :HORA)
///   8     the day's summed places of a professional (:CD_UNIDADE, :CD_MEDICO, :DATA, :CD_TIPO_VAGA)
///   10    locks the blocks that variant 8 sums (same parameters)
///   11    places of the block holding a time, a block without an end holding every later time
///         (parameters of variant 7)
class TAgenda_vagas : public TClasse_Base {
public:
    static constexpr const char* Tabela = "AGENDA_VAGAS";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
