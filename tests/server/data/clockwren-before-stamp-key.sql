-- Clockwren's tables on a PostgreSQL server: run once, as the database's owner, in the database
-- the members connect to (psql -d clockwren -f clockwren.sql).
--
-- Every line of a member's record files becomes one row of clockwren.stamps, sent by the
-- program as the member's own login role. Rows are only ever added: like the record file, the
-- table is append-only, and a line sent twice is stored once.
--
-- Kept to what PostgreSQL-compatible distributed engines also take: plain tables with a primary
-- key, INSERT ... ON CONFLICT DO NOTHING, row-level security policies, a plain view; no
-- triggers, sequences, advisory locks or LISTEN/NOTIFY.

CREATE SCHEMA clockwren;

-- The two group roles an administrator hands out: members stamp, readers read the day view.
CREATE ROLE clockwren_member NOLOGIN;
CREATE ROLE clockwren_reader NOLOGIN;

CREATE TABLE clockwren.stamps (
    -- The member's login role; filled by the server, and a row naming anyone else is refused.
    member      text      NOT NULL DEFAULT current_user,
    -- Which machine and which record file on it the line comes from: ids the program makes once
    -- and keeps; a record file replaced or moved gets a new file id.
    machine_id  text      NOT NULL CHECK (length(machine_id) BETWEEN 1 AND 64),
    file_id     text      NOT NULL CHECK (length(file_id) BETWEEN 1 AND 64),
    -- Where the line starts in its file, in bytes: with the three ids above it names the line, so
    -- a resend of it is a no-op.
    line_offset bigint    NOT NULL CHECK (line_offset >= 0),
    -- The date and time as the line reads, in the member's local time then, and the offset
    -- from UTC in force at that moment (minutes east of UTC).
    stamped_at  timestamp without time zone NOT NULL,
    utc_offset  integer   NOT NULL CHECK (utc_offset BETWEEN -1080 AND 1080),
    kind        text      NOT NULL CHECK (kind IN ('IN', 'OUT')),
    received_at timestamp with time zone NOT NULL DEFAULT now(),
    PRIMARY KEY (member, machine_id, file_id, line_offset)
);

-- Each member sees and adds only their own rows; nobody is granted UPDATE, DELETE or TRUNCATE.
ALTER TABLE clockwren.stamps ENABLE ROW LEVEL SECURITY;
CREATE POLICY member_reads_own ON clockwren.stamps FOR SELECT TO clockwren_member
    USING (member = current_user);
CREATE POLICY member_adds_own ON clockwren.stamps FOR INSERT TO clockwren_member
    WITH CHECK (member = current_user);

-- Each member's first IN and last OUT per day over all their machines, as the lines read.
-- The view runs with its owner's rights, so it sees every member's rows; only readers may use it.
CREATE VIEW clockwren.days AS
SELECT member,
       CAST(stamped_at AS date) AS day,
       CAST(min(CASE WHEN kind = 'IN' THEN stamped_at END) AS time) AS first_in,
       CAST(max(CASE WHEN kind = 'OUT' THEN stamped_at END) AS time) AS last_out
FROM clockwren.stamps
GROUP BY member, CAST(stamped_at AS date);

REVOKE ALL ON SCHEMA clockwren FROM PUBLIC;
REVOKE ALL ON clockwren.stamps FROM PUBLIC;
REVOKE ALL ON clockwren.days FROM PUBLIC;
GRANT USAGE ON SCHEMA clockwren TO clockwren_member, clockwren_reader;
GRANT SELECT, INSERT ON clockwren.stamps TO clockwren_member;
GRANT SELECT ON clockwren.days TO clockwren_reader;
