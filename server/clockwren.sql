-- Clockwren's tables on a PostgreSQL server: run once, as the database's owner, in the database
-- the members connect to (psql -d clockwren -f clockwren.sql).
--
-- Every stamp line of a member's record files becomes one row of clockwren.stamps, sent by the
-- program as the member's own login role. Rows are only ever added: like the record file, the
-- table is append-only, a stamp sent twice is stored once, and a line the member later corrects
-- or removes by hand stays here as it was stamped.
--
-- A row belongs to the login role of the session that adds it (session_user, which SET ROLE does
-- not change); members name no member and set no time of arrival, and read their own rows only.
-- Tried on PostgreSQL 15.

CREATE SCHEMA clockwren;

-- The two group roles an administrator hands out: members stamp, readers read the day view.
CREATE ROLE clockwren_member NOLOGIN;
CREATE ROLE clockwren_reader NOLOGIN;

-- Only the two groups may connect to this database, not every login role of the server.
DO $$
BEGIN
    EXECUTE format('REVOKE CONNECT ON DATABASE %I FROM PUBLIC', current_database());
    EXECUTE format('GRANT CONNECT ON DATABASE %I TO clockwren_member, clockwren_reader',
                   current_database());
END
$$;

CREATE TABLE clockwren.stamps (
    -- The member's login role, filled by the server: session_user, which SET ROLE does not change.
    member      text      NOT NULL DEFAULT session_user,
    -- The machine the line comes from: an id the program makes once and keeps beside the record
    -- file and in its state folder.
    machine_id  text      NOT NULL CHECK (length(machine_id) BETWEEN 1 AND 64),
    -- The date and time as the line reads, in the member's local time then, and the offset
    -- from UTC in force at that moment (minutes east of UTC).
    stamped_at  timestamp without time zone NOT NULL,
    utc_offset  integer   NOT NULL CHECK (utc_offset BETWEEN -1080 AND 1080),
    kind        text      NOT NULL CHECK (kind IN ('IN', 'OUT')),
    -- When the server took the row, by its own clock.
    received_at timestamp with time zone NOT NULL DEFAULT now(),
    -- A stamp is named by what it is, not by where its line stands in the file: a line sent again
    -- after the file was edited, copied or cut short, or with the program's state lost, is the
    -- same row, and the resend is a no-op.
    PRIMARY KEY (member, machine_id, stamped_at, kind)
);
-- A machine asks only for its member's stamps that arrived since it last looked.
CREATE INDEX stamps_by_arrival ON clockwren.stamps (member, received_at);

-- The zone each member's days are counted in; a member without a row has the server's TimeZone.
CREATE TABLE clockwren.members (
    member    text PRIMARY KEY,
    -- A zone name the server knows ('Asia/Tokyo'); a name it does not know is refused here.
    time_zone text NOT NULL
        CHECK (CAST('2000-01-01 00:00:00+00' AS timestamptz) AT TIME ZONE time_zone IS NOT NULL)
);

-- Each member sees and adds only their own rows, as their login role itself: a member who has
-- SET ROLE to the group adds nothing. Nobody is granted UPDATE, DELETE or TRUNCATE.
ALTER TABLE clockwren.stamps ENABLE ROW LEVEL SECURITY;
CREATE POLICY member_reads_own ON clockwren.stamps FOR SELECT TO clockwren_member
    USING (member = session_user);
CREATE POLICY member_adds_own ON clockwren.stamps FOR INSERT TO clockwren_member
    WITH CHECK (member = session_user AND current_user = session_user);

ALTER TABLE clockwren.members ENABLE ROW LEVEL SECURITY;
CREATE POLICY member_reads_own_zone ON clockwren.members FOR SELECT TO clockwren_member
    USING (member = session_user);
CREATE POLICY reader_reads_zones ON clockwren.members FOR SELECT TO clockwren_reader
    USING (true);

-- Each member's first IN and last OUT per day over all their machines, in the member's zone: a
-- line's moment is its time as written less its offset, so one moment stamped on a machine in
-- Tokyo and one in London falls on the same day. The view runs with its owner's rights, so it
-- sees every member's rows; only readers may use it, and as a security barrier a function of the
-- reader's in a WHERE clause sees only the view's own rows, never the stamps behind them.
CREATE VIEW clockwren.days WITH (security_barrier) AS
SELECT member,
       CAST(local_at AS date) AS day,
       CAST(min(CASE WHEN kind = 'IN' THEN local_at END) AS time) AS first_in,
       CAST(max(CASE WHEN kind = 'OUT' THEN local_at END) AS time) AS last_out
FROM (SELECT s.member,
             s.kind,
             (s.stamped_at - make_interval(mins => s.utc_offset)) AT TIME ZONE 'UTC'
                 AT TIME ZONE coalesce(m.time_zone, current_setting('TimeZone')) AS local_at
      FROM clockwren.stamps AS s
      LEFT JOIN clockwren.members AS m ON m.member = s.member) AS moments
GROUP BY member, CAST(local_at AS date);

-- A member's own days, counted as in the day view: what `clockwren --month --server` prints for
-- a member, who may not read the day view itself.
CREATE VIEW clockwren.own_days WITH (security_barrier) AS
SELECT day, first_in, last_out FROM clockwren.days WHERE member = session_user;

REVOKE ALL ON SCHEMA clockwren FROM PUBLIC;
REVOKE ALL ON clockwren.stamps, clockwren.members, clockwren.days, clockwren.own_days FROM PUBLIC;
GRANT USAGE ON SCHEMA clockwren TO clockwren_member, clockwren_reader;
-- Only the columns the program fills; the member and the time of arrival are the server's.
GRANT SELECT, INSERT (machine_id, stamped_at, utc_offset, kind)
    ON clockwren.stamps TO clockwren_member;
GRANT SELECT ON clockwren.members TO clockwren_member, clockwren_reader;
GRANT SELECT ON clockwren.days TO clockwren_reader;
GRANT SELECT ON clockwren.own_days TO clockwren_member;
