/*
 * Photo and attachment database (ORVO_FOTOS.FDB): the binary files that the
 * main database indexes.
 *
 * Firebird 3, SQL dialect 3. The program creates the database and then runs
 * this script statement by statement.
 */

/*
 * Attached files under the ID_ANEXO of their DOCUMENTO_ANEXO row in the main
 * database (signature images of laboratory professionals, documents of
 * referral guides).
 */
CREATE TABLE ANEXOS (
    ID_ANEXO INTEGER NOT NULL,
    ANEXO    BLOB SUB_TYPE 0 SEGMENT SIZE 1024,
    CONSTRAINT PK_ANEXOS PRIMARY KEY (ID_ANEXO)
);

/* The patient's photo, by register number (CADSOCIAL.NMATRICULA). */
CREATE TABLE FOTOS (
    NMATRICULA INTEGER NOT NULL,
    FOTO       BLOB SUB_TYPE 0 SEGMENT SIZE 1024,
    CONSTRAINT PK_FOTOS PRIMARY KEY (NMATRICULA)
);
